import { describe, expect, it } from "vitest";
import { DocumentSync } from "./document_sync";

function sync(text = "") {
  return new DocumentSync({ docId: "t1", text, writeAcks: () => true, clock: () => 0 });
}

describe("DocumentSync", () => {
  it("merges an outside change against the text the host had written when it still waits", () => {
    // The user's "y" reached the disk as seq 1; then another program deleted it again.
    const doc = sync("x\n");
    doc.save("x\ny\n");
    expect(doc.external("x\ny\n", "x\n", 2, 1)).toEqual({ target: "x\n", conflicts: 0, needsSave: false });
    // Without that number the last text known on disk is the base, and the user's "y" stays.
    const other = sync("x\n");
    other.save("x\ny\n");
    expect(other.external("x\ny\n", "x\n", 2, null)).toEqual({ target: "x\ny\n", conflicts: 0, needsSave: true });
  });

  it("counts the places both sides changed and keeps the user's text there", () => {
    const doc = sync("the cat sat\n");
    expect(doc.external("the dog sat\n", "the cow sat\n", 1, null)).toEqual({
      target: "the dog sat\n",
      conflicts: 1,
      needsSave: true,
    });
  });

  it("after an outside change ignores the acknowledgements it waited for and sends the same text again", () => {
    const doc = sync("a");
    expect(doc.save("ab")).toMatchObject({ seq: 1 });
    doc.external("ab", "abc", 5, null);
    expect(doc.written(1)).toBe(false);
    expect(doc.writeFailed(1)).toBeNull();
    expect(doc.waiting).toBe(false);
    expect(doc.baseText).toBe("abc");
    expect(doc.save("abcd")).toEqual({ type: "changed", docId: "t1", text: "abcd", seq: 2, version: 5 });
  });
});
