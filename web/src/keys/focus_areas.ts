// Keyboard navigation: F6 moves the focus between the page's areas (the tab strips, the editor,
// and the first-start panel and release notes while they show), each registered by the part that
// owns it; the keyboard-use marker decides when focus outlines show.
import { installKeyboardMarker } from "./keyboard_marker";

/** The areas in the order F6 visits them. */
export const FOCUS_AREAS = ["tabs", "editor", "firststart", "whatsnew"] as const;

export type FocusAreaName = (typeof FOCUS_AREAS)[number];

/** What F6 needs of an area. */
export interface FocusArea {
  /** Whether the area shows now. */
  present(): boolean;
  /** Whether the focused element belongs to the area. */
  contains(element: Element): boolean;
  focus(): void;
}

/** The area F6 goes to from `current` among the `present` ones (in the visiting order); null for none. */
export function nextFocusArea(
  present: readonly FocusAreaName[],
  current: FocusAreaName | null,
  back: boolean,
): FocusAreaName | null {
  if (present.length === 0) return null;
  if (current === null || !present.includes(current)) return present.includes("editor") ? "editor" : present[0]!;
  if (present.length === 1) return null;
  const index = present.indexOf(current);
  return present[(index + (back ? present.length - 1 : 1)) % present.length]!;
}

/** Which area holds the focus: the tab strips before the container around them, the panels before the editor. */
const HOLDER_ORDER: readonly FocusAreaName[] = ["tabs", "firststart", "whatsnew", "editor"];

export class KeyboardNavigation {
  private readonly areas = new Map<FocusAreaName, FocusArea>();

  constructor(private readonly doc: Document) {}

  /** Installs the keyboard-use marker (once). */
  install(): void {
    installKeyboardMarker(this.doc);
  }

  /** Registers (or replaces) the part that owns an area. */
  registerArea(name: FocusAreaName, area: FocusArea): void {
    this.areas.set(name, area);
  }

  /** The area that holds the focus, or null. */
  current(): FocusAreaName | null {
    const focused = this.doc.activeElement;
    if (!focused || focused === this.doc.body) return null;
    for (const name of HOLDER_ORDER) {
      const area = this.areas.get(name);
      if (area?.present() && area.contains(focused)) return name;
    }
    return null;
  }

  /** Moves the focus to the next area (the previous with `back`); whether it moved. */
  cycle(back: boolean): boolean {
    const present = FOCUS_AREAS.filter((name) => this.areas.get(name)?.present() === true);
    const next = nextFocusArea(present, this.current(), back);
    if (next === null) return false;
    this.areas.get(next)!.focus();
    return true;
  }
}
