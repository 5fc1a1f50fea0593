// The page's one popup menu (context menus, the tab and window menus, the edit menu): at most
// one open at a time, with one level of submenus and full keyboard navigation. Opening any menu
// closes the one before; a press outside, a window blur or scrolling what it belongs to closes it.
import { uiText } from "../i18n/ui_text";
import { buildElement } from "./build_element";

export interface MenuAction {
  readonly label: string;
  readonly action: () => void;
  /** The shortcut shown at the right. */
  readonly hint?: string | null;
  /** A check item (with `radio`, a radio item). */
  readonly checked?: boolean;
  readonly radio?: boolean;
  readonly strong?: boolean;
  readonly disabled?: boolean;
}

export interface MenuSubmenu {
  readonly label: string;
  readonly submenu: readonly MenuItem[];
  readonly disabled?: boolean;
}

export interface MenuHeader {
  readonly header: string;
}

export type MenuItem = "separator" | MenuHeader | MenuSubmenu | MenuAction;

export interface MenuOptions {
  /** Where the focus goes back to when the menu closes, or null. */
  readonly returnFocus?: HTMLElement | null;
  /** The accessible name; "ui.menu.label" by default. */
  readonly label?: string;
  /** An element whose scrolling closes the menu. */
  readonly scroller?: HTMLElement | null;
  /** Called when the menu closes, with whether the focus returned. */
  readonly onClose?: (focusReturned: boolean) => void;
}

/** How far the menu keeps from the window's edges, in pixels. */
const EDGE_MARGIN = 4;
/** A submenu's gap beside its opener. */
const SUBMENU_GAP = 2;
/** How far a submenu's top stands above its opener's. */
const SUBMENU_RISE = 4;
/** Scrolling the menu's scroller this far closes the menu. */
const SCROLL_CLOSE = 40;
/** The tick of a checked item, in a 16 × 16 box. */
const TICK_PATH = "m3 8.5 3 3 7-7";

const SVG = "http://www.w3.org/2000/svg";

interface OpenSubmenu {
  readonly root: HTMLElement;
  readonly buttons: HTMLButtonElement[];
  readonly opener: HTMLButtonElement;
}

interface OpenMenu {
  readonly root: HTMLElement;
  readonly close: (returnFocus: boolean) => void;
  submenu: OpenSubmenu | null;
}

let openMenu: OpenMenu | null = null;
const takenEvents = new WeakSet<Event>();

function isSeparator(item: MenuItem): item is "separator" {
  return item === "separator";
}
function isHeader(item: MenuItem): item is MenuHeader {
  return typeof item === "object" && "header" in item;
}
function isSubmenu(item: MenuItem): item is MenuSubmenu {
  return typeof item === "object" && "submenu" in item;
}

function tick(): SVGElement {
  const svg = document.createElementNS(SVG, "svg");
  svg.setAttribute("viewBox", "0 0 16 16");
  svg.setAttribute("width", "16");
  svg.setAttribute("height", "16");
  svg.setAttribute("aria-hidden", "true");
  const path = document.createElementNS(SVG, "path");
  path.setAttribute("d", TICK_PATH);
  svg.append(path);
  return svg;
}

/** Pressing on an item never takes the focus from where it is. */
const keepFocus: EventListener = (event) => event.preventDefault();

interface Built {
  readonly root: HTMLElement;
  /** The enabled items, in order: the ones the keys move through. */
  readonly buttons: HTMLButtonElement[];
  readonly openers: ReadonlyMap<HTMLButtonElement, MenuSubmenu>;
}

function buildMenu(
  items: readonly MenuItem[],
  label: string,
  extraClass: string,
  onAction: (item: MenuAction) => void,
  onOpener: (opener: HTMLButtonElement, item: MenuSubmenu, how: "click" | "enter") => void,
  onEnterItem: () => void,
): Built {
  const root = buildElement("div", { class: `tv-menu${extraClass}`, role: "menu", "aria-label": label });
  const buttons: HTMLButtonElement[] = [];
  const openers = new Map<HTMLButtonElement, MenuSubmenu>();
  for (const item of items) {
    if (isSeparator(item)) {
      root.append(buildElement("div", { class: "tv-menu-sep", role: "separator" }));
    } else if (isHeader(item)) {
      root.append(buildElement("div", { class: "tv-menu-header" }, item.header));
    } else if (isSubmenu(item)) {
      const opener = buildElement(
        "button",
        {
          type: "button",
          class: "tv-menu-item has-submenu",
          role: "menuitem",
          "aria-haspopup": "menu",
          "aria-expanded": "false",
          "data-submenu": item.label,
          disabled: item.disabled === true,
          on: { mousedown: keepFocus },
        },
        buildElement("span", { class: "tv-menu-check" }),
        buildElement("span", { class: "tv-menu-label" }, item.label),
        buildElement("span", { class: "tv-menu-arrow", "aria-hidden": "true" }, "›"),
      );
      opener.addEventListener("click", () => onOpener(opener, item, "click"));
      opener.addEventListener("mouseenter", () => onOpener(opener, item, "enter"));
      root.append(opener);
      openers.set(opener, item);
      if (item.disabled !== true) buttons.push(opener);
    } else {
      const checkable = item.checked !== undefined;
      const role = !checkable ? "menuitem" : item.radio ? "menuitemradio" : "menuitemcheckbox";
      const button = buildElement(
        "button",
        {
          type: "button",
          class: item.strong ? "tv-menu-item is-strong" : "tv-menu-item",
          role,
          "aria-checked": checkable ? String(item.checked === true) : null,
          disabled: item.disabled === true,
          on: { mousedown: keepFocus, click: () => onAction(item), mouseenter: onEnterItem },
        },
        buildElement("span", { class: "tv-menu-check" }, item.checked === true ? tick() : null),
        buildElement("span", { class: "tv-menu-label" }, item.label),
        buildElement("span", { class: "tv-menu-hint" }, item.hint ?? null),
      );
      root.append(button);
      if (item.disabled !== true) buttons.push(button);
    }
  }
  return { root, buttons, openers };
}

function clamp(value: number, low: number, high: number): number {
  return Math.max(low, Math.min(value, high));
}

/** Places the menu at (x, y): inside the window, above the point when it would not fit below. */
function placeMenu(menu: HTMLElement, x: number, y: number): void {
  // The box's own size, fractions included: offsetWidth rounds them away.
  const { width, height } = menu.getBoundingClientRect();
  const left = Math.max(EDGE_MARGIN, Math.min(x, window.innerWidth - width - EDGE_MARGIN));
  let top = y + height > window.innerHeight - EDGE_MARGIN ? y - height : y;
  top = Math.max(EDGE_MARGIN, Math.min(top, window.innerHeight - height - EDGE_MARGIN));
  menu.style.left = `${left}px`;
  menu.style.top = `${top}px`;
}

function placeSubmenu(submenu: HTMLElement, opener: HTMLElement, menu: HTMLElement): void {
  const openerBox = opener.getBoundingClientRect();
  const { width, height } = submenu.getBoundingClientRect();
  const right = openerBox.right + SUBMENU_GAP;
  const left =
    right + width <= window.innerWidth - EDGE_MARGIN
      ? right
      : Math.max(EDGE_MARGIN, menu.getBoundingClientRect().left - width - SUBMENU_GAP);
  const top = clamp(openerBox.top - SUBMENU_RISE, EDGE_MARGIN, window.innerHeight - height - EDGE_MARGIN);
  submenu.style.left = `${left}px`;
  submenu.style.top = `${top}px`;
}

function focusItem(button: HTMLButtonElement | undefined): void {
  button?.focus({ preventScroll: true });
}

/** Opens the menu of `items` at (x, y) in window coordinates; gives its element. */
export function showPopupMenu(items: readonly MenuItem[], x: number, y: number, options: MenuOptions = {}): HTMLElement {
  closeMenu(false);
  const returnTo = options.returnFocus ?? null;
  const scroller = options.scroller ?? null;
  let state: OpenMenu;

  const closeSubmenu = (focusOpener: boolean) => {
    const submenu = state.submenu;
    if (!submenu) return;
    state.submenu = null;
    submenu.root.remove();
    submenu.opener.setAttribute("aria-expanded", "false");
    if (focusOpener) focusItem(submenu.opener);
  };

  const runAction = (item: MenuAction) => {
    close(true);
    item.action();
  };

  const openSubmenu = (opener: HTMLButtonElement, item: MenuSubmenu, how: "click" | "enter" | "key") => {
    if (state.submenu?.opener !== opener) {
      closeSubmenu(false);
      const built = buildMenu(item.submenu, item.label, " tv-submenu", runAction, () => {}, () => {});
      document.body.append(built.root);
      placeSubmenu(built.root, opener, state.root);
      opener.setAttribute("aria-expanded", "true");
      state.submenu = { root: built.root, buttons: built.buttons, opener };
    }
    if (how !== "enter") focusItem(state.submenu!.buttons[0]);
  };

  const built = buildMenu(
    items,
    options.label ?? uiText("ui.menu.label"),
    "",
    runAction,
    openSubmenu,
    () => closeSubmenu(false),
  );
  const menu = built.root;
  document.body.append(menu);
  placeMenu(menu, x, y);

  const contains = (node: Node | null) =>
    node !== null && (menu.contains(node) || (state.submenu?.root.contains(node) ?? false));

  const onKey = (event: KeyboardEvent) => {
    const active = document.activeElement;
    const inSubmenu = state.submenu !== null && state.submenu.root.contains(active);
    const buttons = inSubmenu ? state.submenu!.buttons : built.buttons;
    const index = buttons.indexOf(active as HTMLButtonElement);
    const step = (delta: number) => {
      if (!inSubmenu) closeSubmenu(false);
      if (buttons.length === 0) return;
      const next = index < 0 ? (delta > 0 ? 0 : buttons.length - 1) : (index + delta + buttons.length) % buttons.length;
      focusItem(buttons[next]);
    };
    switch (event.key) {
      case "Escape":
        if (state.submenu) closeSubmenu(true);
        else close(true);
        break;
      case "ArrowLeft":
        if (inSubmenu) closeSubmenu(true);
        break;
      case "ArrowRight": {
        const item = inSubmenu ? undefined : built.openers.get(active as HTMLButtonElement);
        if (item) openSubmenu(active as HTMLButtonElement, item, "key");
        break;
      }
      case "ArrowDown":
        step(1);
        break;
      case "ArrowUp":
        step(-1);
        break;
      case "Home":
        if (!inSubmenu) closeSubmenu(false);
        focusItem(buttons[0]);
        break;
      case "End":
        if (!inSubmenu) closeSubmenu(false);
        focusItem(buttons.at(-1));
        break;
      case "Tab":
        close(true);
        break;
      default:
        return;
    }
    event.preventDefault();
    event.stopPropagation();
  };
  const onPointerDown = (event: Event) => {
    if (!contains(event.target as Node | null)) close(false);
  };
  const onBlur = () => close(false);
  const scrollStart = scroller ? { top: scroller.scrollTop, left: scroller.scrollLeft } : null;
  const onScroll = () => {
    if (!scroller || !scrollStart) return;
    const moved = Math.max(
      Math.abs(scroller.scrollTop - scrollStart.top),
      Math.abs(scroller.scrollLeft - scrollStart.left),
    );
    if (moved >= SCROLL_CLOSE) close(false);
  };

  function close(returnFocus: boolean): void {
    if (openMenu !== state) return;
    openMenu = null;
    const focusInside = contains(document.activeElement);
    document.removeEventListener("keydown", onKey, true);
    document.removeEventListener("pointerdown", onPointerDown, true);
    window.removeEventListener("blur", onBlur);
    scroller?.removeEventListener("scroll", onScroll);
    state.submenu?.root.remove();
    state.submenu = null;
    menu.remove();
    const focusReturns = returnFocus || focusInside;
    if (focusReturns) returnTo?.focus({ preventScroll: true });
    options.onClose?.(focusReturns);
  }

  state = { root: menu, close, submenu: null };
  openMenu = state;
  document.addEventListener("keydown", onKey, true);
  document.addEventListener("pointerdown", onPointerDown, true);
  window.addEventListener("blur", onBlur);
  scroller?.addEventListener("scroll", onScroll, { passive: true });
  focusItem(built.buttons[0]);
  return menu;
}

/** Closes the open menu, if any; with `returnFocus` the focus goes back where it was. */
export function closeMenu(returnFocus = false): void {
  openMenu?.close(returnFocus);
}

export function isMenuOpen(): boolean {
  return openMenu !== null;
}

/** Whether `element` lies in the open menu or its submenu. */
export function menuContains(element: Node | null): boolean {
  if (!openMenu || element === null) return false;
  return openMenu.root.contains(element) || (openMenu.submenu?.root.contains(element) ?? false);
}

/** Marks a context-menu event as taken by a menu and keeps the system's menu away. */
export function takeContextMenu(event: Event): void {
  takenEvents.add(event);
  event.preventDefault();
}

/** Whether a menu took `event` already. */
export function contextMenuTaken(event: Event): boolean {
  return takenEvents.has(event);
}
