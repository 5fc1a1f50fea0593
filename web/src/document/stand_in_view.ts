// A document shown as read-only text, until the full document view takes its place: it shows
// what the host opened, follows its mode and outside texts, and answers the host's `read` (and
// `flush`, which has nothing to send from a view nobody can type into).
import { EditorState } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { buildElement } from "../dom/build_element";
import { VIEW_MODES, type ViewMode } from "../state/tabs_state";
import type { DocumentView, DocumentViewFactory, ModeInfo } from "./document_view";

function modeOf(source: Readonly<Record<string, unknown>>, current: ModeInfo | null): ModeInfo {
  const mode = source["mode"];
  const fileType = source["fileType"];
  return {
    mode: (VIEW_MODES as readonly unknown[]).includes(mode) ? (mode as ViewMode) : (current?.mode ?? "markdown"),
    fileType: typeof fileType === "string" ? fileType : null,
    tooLarge: source["tooLarge"] === true,
  };
}

/** A position as editor requests give it: line and column, both from 1. */
function position(state: EditorState, offset: number): { line: number; column: number } {
  const line = state.doc.lineAt(offset);
  return { line: line.number, column: offset - line.from + 1 };
}

class StandInView implements DocumentView {
  readonly host: HTMLElement;
  readonly view: EditorView;
  private modeInfo: ModeInfo;
  private path: string | null;
  private dir: string | null;

  constructor(
    readonly id: string,
    text: string,
    path: string | null,
    dir: string | null,
    parent: HTMLElement,
    modeSource: Readonly<Record<string, unknown>>,
    extensions: Parameters<DocumentViewFactory>[0]["host"]["extensions"],
  ) {
    this.path = path;
    this.dir = dir;
    this.modeInfo = modeOf(modeSource, null);
    this.host = buildElement("div", { class: "tv-view", "data-doc-id": id, "data-mode": this.modeInfo.mode, inert: true });
    parent.append(this.host);
    this.view = new EditorView({
      parent: this.host,
      state: EditorState.create({
        doc: text,
        extensions: [EditorState.readOnly.of(true), EditorView.lineWrapping, extensions.editor],
      }),
    });
  }

  get mode(): ModeInfo {
    return { ...this.modeInfo };
  }

  get text(): string {
    return this.view.state.doc.toString();
  }

  get isDirty(): boolean {
    return false;
  }

  /** Where the document's file is, for the parts that show it. */
  get place(): { path: string | null; dir: string | null } {
    return { path: this.path, dir: this.dir };
  }

  takePlace(path: string | null, dir: string | null): void {
    this.path = path;
    this.dir = dir;
  }

  setMode(source: Readonly<Record<string, unknown>>): void {
    this.modeInfo = modeOf(source, this.modeInfo);
    this.host.dataset["mode"] = this.modeInfo.mode;
  }

  applyOptions(): void {}

  external(text: string): number {
    if (text !== this.text) this.view.dispatch({ changes: { from: 0, to: this.view.state.doc.length, insert: text } });
    return 0;
  }

  flush(): void {}
  written(): void {}
  writeFailed(): void {}

  saved(path: string, dir: string | null): void {
    this.takePlace(path, dir);
  }

  offerRecovery(): void {}
  endRecovery(): void {}

  runAgentOp(op: string): unknown {
    const state = this.view.state;
    switch (op) {
      case "read":
        return {
          text: state.doc.toString(),
          selection: { anchor: position(state, state.selection.main.anchor), head: position(state, state.selection.main.head) },
          dirty: false,
        };
      case "flush":
        return { ok: true };
      default:
        throw new Error(`Unknown op "${op}".`);
    }
  }

  scrollSnapshot(): unknown {
    return this.view.scrollDOM.scrollTop;
  }

  restoreScroll(snapshot: unknown): void {
    if (typeof snapshot === "number") this.view.scrollDOM.scrollTop = snapshot;
  }

  show(): void {
    this.host.classList.add("is-active");
    this.host.inert = false;
    this.view.requestMeasure();
  }

  hide(): void {
    this.host.classList.remove("is-active");
    this.host.inert = true;
  }

  destroy(): void {
    this.view.destroy();
    this.host.remove();
  }
}

export const createStandInView: DocumentViewFactory = (init) =>
  new StandInView(init.docId, init.text, init.path, init.dir, init.parent, init.modeSource, init.host.extensions);
