import { describe, expect, it } from "vitest";
import { parseProperties, propertyIcon } from "./properties";

const FRONT = [
  "---",
  "title: 'A day out'",
  "tags: [\"#trip\", '#sea', , plain]",
  "draft: false",
  "summary: one line",
  "  goes on here",
  "aliases:",
  "  - Outing",
  "  - 'Day trip'",
  "date: 2024-05-01 morning",
  "count: 12",
  "empty:",
  "# no key here",
  "---",
].join("\n");

describe("front matter properties", () => {
  it("reads text, lists, booleans, item lines and values over two lines", () => {
    const found = parseProperties(FRONT);
    expect(found.map((p) => [p.key, p.value, propertyIcon(p)])).toEqual([
      ["title", { kind: "text", text: "A day out", raw: false }, "text"],
      ["tags", { kind: "list", items: ["#trip", "#sea", "plain"] }, "tag"],
      ["draft", { kind: "boolean", value: false }, "toggle"],
      ["summary", { kind: "text", text: "one line goes on here", raw: true }, "text"],
      ["aliases", { kind: "list", items: ["Outing", "Day trip"] }, "listChecks"],
      ["date", { kind: "text", text: "2024-05-01 morning", raw: false }, "calendar"],
      ["count", { kind: "text", text: "12", raw: false }, "hash"],
      ["empty", { kind: "text", text: "# no key here", raw: true }, "text"],
    ]);
  });

  it("gives each value's offset in the block", () => {
    const source = "---\na: 1\nkey:   two\n---";
    expect(parseProperties(source).map((p) => source.slice(p.offset, p.offset + 3))).toEqual(["1\nk", "two"]);
  });

  it("starts no property at a key beginning with a space, a hash or a colon", () => {
    expect(parseProperties("---\n x: 1\n#y: 2\n:z: 3\n---")).toEqual([]);
  });
});
