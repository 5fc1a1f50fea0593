// buildElement against a small stand-in of the document: it records what the kit asks of the
// DOM, which is all that decides whether a value could become markup or a listener.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { buildElement } from "./build_element";

class FakeNode {
  readonly children: FakeNode[] = [];
  append(...nodes: FakeNode[]): void {
    this.children.push(...nodes);
  }
}

class FakeText extends FakeNode {
  constructor(readonly data: string) {
    super();
  }
}

class FakeElement extends FakeNode {
  className = "";
  readonly attributes = new Map<string, string>();
  readonly listeners: [string, unknown][] = [];
  constructor(readonly tag: string) {
    super();
  }
  setAttribute(name: string, value: string): void {
    this.attributes.set(name, value);
  }
  addEventListener(type: string, listener: unknown): void {
    this.listeners.push([type, listener]);
  }
  set innerHTML(_markup: string) {
    throw new Error("markup parsed");
  }
}

class FakeInput extends FakeElement {
  value = "";
  checked = false;
}

beforeEach(() => {
  vi.stubGlobal("Node", FakeNode);
  vi.stubGlobal("document", {
    createElement: (tag: string) => (tag === "input" ? new FakeInput(tag) : new FakeElement(tag)),
    createTextNode: (data: string) => new FakeText(data),
  });
});
afterEach(() => vi.unstubAllGlobals());

const built = (...args: Parameters<typeof buildElement>) => buildElement(...args) as unknown as FakeElement;

describe("buildElement", () => {
  it("sets attributes by their values and never one that names a handler", () => {
    const listener = () => {};
    const element = built("button", {
      class: "tv-menu-item",
      on: { click: listener },
      onclick: "alert(1)",
      ONMOUSEOVER: "alert(2)",
      onfocus: listener,
      "aria-checked": "true",
      disabled: true,
      hidden: false,
      title: null,
      "data-x": undefined,
      tabindex: -1,
    });
    expect(element.className).toBe("tv-menu-item");
    expect([...element.attributes]).toEqual([
      ["aria-checked", "true"],
      ["disabled", ""],
      ["tabindex", "-1"],
    ]);
    expect(element.listeners).toEqual([["click", listener]]);
  });

  it("skips an empty class and sets value and checked as properties", () => {
    const input = built("input", { class: "", value: "42", checked: true }) as unknown as FakeInput;
    expect(input.className).toBe("");
    expect([input.value, input.checked]).toEqual(["42", true]);
    expect([...input.attributes]).toEqual([]);
  });

  it("makes every text child a text node, markup included, and flattens the rest", () => {
    const inner = built("span", null);
    const child = inner as unknown as Node;
    const element = built("div", null, "<img src=x onerror=alert(1)>", [null, [false, 7, undefined], child], "");
    expect(element.children.map((child) => (child instanceof FakeText ? child.data : child))).toEqual([
      "<img src=x onerror=alert(1)>",
      "7",
      inner,
      "",
    ]);
  });
});
