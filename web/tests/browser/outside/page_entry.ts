// The page of the outside-changes browser tests: one editor with the outside changes, the agent
// bar, the live region and the history dialog, wired as a document view wires them, with a
// clock the test sets. The page's own commands run the undo, redo and history.
import { history } from "@codemirror/commands";
import { EditorSelection, EditorState } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { markdown } from "@codemirror/lang-markdown";
import { runAgentOp, type AgentOpTarget } from "../../../src/document/agent_ops";
import { Announcer } from "../../../src/document/announcer";
import { DocumentSync } from "../../../src/document/document_sync";
import type { DocumentView } from "../../../src/document/document_view";
import { HistoryDialog, undoKeyText } from "../../../src/document/history_dialog";
import { OutsideChanges } from "../../../src/document/outside_changes";
import { formatClockTime } from "../../../src/i18n/date_time";
import { uiText } from "../../../src/i18n/ui_text";
import { runEditorAction, type EditorActionContext } from "../../../src/keys/editor_actions";

const timers = {
  setTimeout: (callback: () => void, ms: number) => window.setTimeout(callback, ms),
  clearTimeout: (handle: unknown) => window.clearTimeout(handle as number),
};

let now = Date.UTC(2026, 0, 1, 9, 30);
let plain = false;
const flashes: { from: number; to: number }[][] = [];
let agentChanges = 0;
let geometryChanges = 0;

const app = document.getElementById("app")!;
const announcer = new Announcer(document.body, timers);

const outside: OutsideChanges = new OutsideChanges({
  timers,
  nextFrame: (callback) => window.requestAnimationFrame(() => callback()),
  reducedMotion: () => window.matchMedia("(prefers-reduced-motion: reduce)").matches,
  clock: () => now,
  fileName: () => "notes.md",
  plainMode: () => plain,
  flash: (changes) => {
    const ranges: { from: number; to: number }[] = [];
    changes.iterChangedRanges((_a, _b, from, to) => ranges.push({ from, to }));
    flashes.push(ranges);
    return [];
  },
  announce: (text) => announcer.announce(text),
  scheduleAutosave: () => {},
  agentChanged: () => {
    agentChanges += 1;
  },
  geometryChanged: () => {
    geometryChanges += 1;
  },
  undoCommand: () => runEditorAction("undoAgentChange", actionContext),
  openHistory: () => dialog.open(docView, null),
});

let sync = new DocumentSync({ docId: "t1", text: "", writeAcks: () => true, clock: () => performance.now() });

const editor = new EditorView({
  parent: app,
  state: EditorState.create({ doc: "", extensions: [history(), markdown(), outside.bar.extension, outside.extension] }),
});
editor.dom.style.flex = "1 1 auto";
editor.dom.style.minHeight = "0";
editor.scrollDOM.style.overflow = "auto";
outside.attach(editor);

/** The page's commands see this view as a document view. */
const docView = {
  id: "t1",
  view: editor,
  outsideStep: (direction: "undo" | "redo") => outside.outsideStep(direction),
  runOutsideStep: (direction: "undo" | "redo") => outside.runOutsideStep(direction),
  showBarNote: (text: string) => outside.showBarNote(text),
} as unknown as DocumentView;

const dialog: HistoryDialog<DocumentView> = new HistoryDialog({
  parent: document.body,
  mac: () => false,
  targetOf: () => ({ title: "notes.md", rounds: () => outside.history.rounds(), restore: (round) => outside.restore(round) }),
  closed: (_view, restored) => {
    if (restored) {
      outside.showBarNote(uiText("editor.main.restored_text", { time: formatClockTime(restored.start), undoKey: undoKeyText(false) }));
    }
    editor.focus();
  },
});

const actionContext: EditorActionContext = {
  blocked: () => dialog.isOpen,
  activeView: () => docView,
  hooks: {},
  hideFormatBar: () => {},
  runWidth: () => {},
  openHistory: (_view, note) => dialog.open(docView, note),
  readClipboardText: () => Promise.resolve(""),
  settings: () => ({}) as never,
  shellCall: () => Promise.resolve(null),
  log: console,
};

const target: AgentOpTarget = {
  get state() {
    return editor.state;
  },
  get dirty() {
    return editor.state.doc.toString() !== sync.baseText;
  },
  markdown: true,
  applyAgentChanges: (changes) => outside.applyChanges(changes, "agent"),
  select: (anchor, head) =>
    editor.dispatch({ selection: EditorSelection.single(anchor, head), userEvent: "select.agent", scrollIntoView: true }),
  scrollToLine: (line) => editor.dispatch({ effects: EditorView.scrollIntoView(editor.state.doc.line(line).from, { y: "start", yMargin: 24 }) }),
  flush: () => {},
};

const api = {
  /** A new document on disk holding `text`. */
  load(text: string, mode: "markdown" | "plain" = "markdown") {
    plain = mode === "plain";
    sync = new DocumentSync({ docId: "t1", text, writeAcks: () => true, clock: () => performance.now() });
    editor.dispatch({ changes: { from: 0, to: editor.state.doc.length, insert: text } });
  },
  setNow(ms: number) {
    now = ms;
  },
  text: () => editor.state.doc.toString(),
  type(at: number, insert: string) {
    editor.dispatch({ changes: { from: at, insert }, userEvent: "input.type" });
  },
  edit(from: number, to: number, insert: string) {
    editor.dispatch({ changes: { from, to, insert }, userEvent: "input.type" });
  },
  op(op: string, args: unknown): { result?: unknown; error?: string } {
    try {
      return { result: runAgentOp(target, op, args) };
    } catch (error) {
      return { error: (error as Error).message };
    }
  },
  /** The disk holds `disk` now: merged as the view merges it; gives the conflicts. */
  external(disk: string): number {
    const merge = sync.external(editor.state.doc.toString(), disk, null, null);
    outside.applyText(merge.target, "external");
    outside.merged(disk, merge.conflicts);
    return merge.conflicts;
  },
  action(name: "undoAgentChange" | "redoAgentChange" | "agentHistory") {
    runEditorAction(name, actionContext);
  },
  rounds: () => outside.history.rounds().map(({ id, kind, edits }) => ({ id, kind, edits })),
  undoDepth: () => {
    let depth = 0;
    while (outside.outsideStep("undo").state === "ready") {
      outside.runOutsideStep("undo");
      depth += 1;
    }
    return depth;
  },
  flashes: () => flashes.splice(0),
  agentChanges: () => agentChanges,
  geometryChanges: () => geometryChanges,
  scrollEndGap: () => editor.scrollDOM.scrollHeight - editor.scrollDOM.scrollTop - editor.scrollDOM.clientHeight,
  scrollToTop: () => {
    editor.scrollDOM.scrollTop = 0;
  },
  scrollToEnd: () => {
    editor.scrollDOM.scrollTop = editor.scrollDOM.scrollHeight;
  },
  dialogOpen: () => dialog.isOpen,
  focusText: () => editor.focus(),
};

(window as unknown as { tvOutside: typeof api }).tvOutside = api;
