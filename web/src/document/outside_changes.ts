// A document view's outside changes: text that an agent or another program put in, applied next
// to the user's typing, flashed, kept in the history, undoable on its own and shown in the agent
// bar. The view hands every outside text here; the user's own edits only close the open round.
import {
  Transaction,
  type Annotation,
  type ChangeSet,
  type Extension,
  type StateEffect,
  type Text,
} from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { uiPlural, uiText } from "../i18n/ui_text";
import { minimalChanges, type TextChange } from "../merge";
import { AgentBar, type AgentBarEnvironment } from "./agent_bar";
import { OutsideHistory, type OutsideKind, type OutsideRound } from "./outside_history";
import {
  outsideChangeEntry,
  outsideStepRun,
  outsideStepState,
  outsideUndoField,
  type OutsideDirection,
} from "./outside_undo";

/** Agent changes closer together than this are announced once. */
export const ANNOUNCE_GAP_MS = 5_000;
/** The room kept below the document's end when an outside change follows it. */
const FOLLOW_END_MARGIN_PX = 24;

/** Where an outside step stands, as the page's commands read it. */
export interface OutsideStep {
  readonly state: "none" | "conflict" | "ready";
  readonly kind?: OutsideKind;
  readonly time?: number;
}

export interface OutsideChangesHost extends AgentBarEnvironment {
  clock(): number;
  /** The document's name as the announcement says it. */
  fileName(): string;
  /** The view shows plain text (a log file there follows its end). */
  plainMode(): boolean;
  /** The flash over what `changes` put into `doc`, as effects of the change's transaction. */
  flash(changes: ChangeSet, doc: Text): readonly StateEffect<unknown>[];
  announce(text: string): void;
  scheduleAutosave(): void;
  /** An agent changed the document: the page shell marks a hidden tab. */
  agentChanged(): void;
  geometryChanged(): void;
  /** The page's undo-outside-change command for this view (the bar's undo button). */
  undoCommand(): void;
  openHistory(): void;
  /** Further annotations the view marks its outside changes with. */
  annotations?(kind: OutsideKind): readonly Annotation<unknown>[];
}

export class OutsideChanges {
  readonly history = new OutsideHistory();
  readonly bar: AgentBar;
  /** The disk text of the last outside change that could not be merged without conflicts. */
  unmergedDisk: string | null = null;
  private lastAgentChange = -Infinity;
  private editorView: EditorView | null = null;

  constructor(private readonly host: OutsideChangesHost) {
    this.bar = new AgentBar(
      {
        newest: () => this.history.newest(),
        hasUnmergedDisk: () => this.unmergedDisk !== null,
        canUndo: () => this.outsideStep("undo").state !== "none",
        useDiskVersion: () => void this.useDiskVersion(),
        undo: () => host.undoCommand(),
        history: () => host.openHistory(),
        focusText: () => this.editorView?.focus(),
        geometryChanged: () => host.geometryChanged(),
        editor: () => this.editorView,
      },
      host,
    );
  }

  /** The undo field, and the end of the open round on the user's edits (the bar is apart). */
  get extension(): Extension {
    return [
      outsideUndoField,
      EditorView.updateListener.of((update) => {
        if (!update.docChanged) return;
        if (update.transactions.some((tr) => tr.docChanged && tr.annotation(outsideChangeEntry) === undefined)) {
          this.history.closeRound();
        }
      }),
    ];
  }

  /** The editor, once the view made it. */
  attach(view: EditorView): void {
    this.editorView = view;
  }

  private get editor(): EditorView {
    if (!this.editorView) throw new Error("[tessaravine] outside changes before the editor");
    return this.editorView;
  }

  applyText(text: string, kind: OutsideKind): void {
    this.applyChanges(minimalChanges(this.editor.state.doc.toString(), text), kind);
  }

  applyChanges(changes: readonly TextChange[], kind: OutsideKind): void {
    if (changes.length === 0) return;
    const view = this.editor;
    const before = view.state.doc.toString();
    const followEnd = kind === "external" && this.host.plainMode() && endVisible(view);
    const now = this.host.clock();
    const set = view.state.changes([...changes]);
    const doc = set.apply(view.state.doc);
    const kept = view.scrollSnapshot().map(set);
    view.dispatch({
      changes: set,
      effects: [...this.host.flash(set, doc), ...(kept ? [kept] : [])],
      annotations: [
        outsideChangeEntry.of({ kind, time: now }),
        Transaction.addToHistory.of(false),
        Transaction.userEvent.of(kind === "agent" ? "input.agent" : "input.external"),
        ...(this.host.annotations?.(kind) ?? []),
      ],
    });
    const round = this.history.record(kind, before, view.state.doc.toString(), now);
    if (round) this.bar.roundChanged();
    else this.bar.render();
    if (followEnd) {
      view.dispatch({ effects: EditorView.scrollIntoView(view.state.doc.length, { y: "end", yMargin: FOLLOW_END_MARGIN_PX }) });
    }
    if (kind !== "agent") return;
    if (now - this.lastAgentChange > ANNOUNCE_GAP_MS) {
      this.host.announce(uiText("editor.doc.announce_agent_change", { file: this.host.fileName() }));
    }
    this.lastAgentChange = now;
    this.host.scheduleAutosave();
    this.host.agentChanged();
  }

  /** The disk text the merge of an outside change left out where it kept the user's text. */
  merged(disk: string, conflicts: number): void {
    this.unmergedDisk = conflicts > 0 ? disk : null;
    if (conflicts > 0) this.showBarNote(uiPlural("editor.doc.x_changes_from_disk_could_not", conflicts, { count: conflicts }));
    else this.bar.render();
  }

  /** Puts in the disk text the last merge left out; whether the text changed. */
  useDiskVersion(): boolean {
    const disk = this.unmergedDisk;
    this.unmergedDisk = null;
    const changed = disk !== null && this.replaceByUser(disk);
    this.bar.dismiss();
    return changed;
  }

  /** Puts back the text from before a round; false when it is the text already. */
  restore(round: OutsideRound): boolean {
    return this.replaceByUser(round.before);
  }

  outsideStep(direction: OutsideDirection): OutsideStep {
    const step = outsideStepState(this.editor.state, direction);
    return step.state === "none" ? step : { state: step.state, kind: step.entry.kind, time: step.entry.time };
  }

  runOutsideStep(direction: OutsideDirection): OutsideStep {
    const view = this.editor;
    const step = outsideStepState(view.state, direction);
    if (step.state !== "ready") return this.outsideStep(direction);
    const set = step.entry.changes;
    const doc = set.apply(view.state.doc);
    let first: number | null = null;
    set.iterChangedRanges((_fromA, _toA, fromB) => {
      first ??= fromB;
    });
    const visible = first !== null && view.visibleRanges.some((range) => first! >= range.from && first! <= range.to);
    view.dispatch({
      changes: set,
      effects: [
        ...this.host.flash(set, doc),
        ...(first !== null && !visible ? [EditorView.scrollIntoView(first, { y: "center" })] : []),
      ],
      annotations: [
        outsideStepRun.of(direction),
        Transaction.addToHistory.of(false),
        Transaction.userEvent.of(`${direction}.agent`),
      ],
    });
    return { state: "ready", kind: step.entry.kind, time: step.entry.time };
  }

  showBarNote(text: string): void {
    this.host.announce(text);
    this.bar.showNote(text);
  }

  dismissBar(): void {
    this.bar.dismiss();
  }

  destroy(): void {
    this.bar.destroy();
  }

  /** Replaces the text as the user's own edit, in the editor's history: a restore can be undone. */
  private replaceByUser(text: string): boolean {
    const view = this.editor;
    const changes = minimalChanges(view.state.doc.toString(), text);
    if (changes.length === 0) return false;
    const set = view.state.changes(changes);
    view.dispatch({
      changes: set,
      effects: [...this.host.flash(set, set.apply(view.state.doc))],
      userEvent: "input.restore",
    });
    return true;
  }
}

/** Whether the end of the document shows in the editor's scroller. */
function endVisible(view: EditorView): boolean {
  const scroller = view.scrollDOM;
  return scroller.scrollTop + scroller.clientHeight >= scroller.scrollHeight - 1;
}
