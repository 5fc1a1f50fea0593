// Every CommonMark example and every GitHub case, converted and compared after CommonMark's test
// normalisation: equal to the reference, or covered by a divergence row and equal to its output.
import { createRequire } from "node:module";
import { describe, expect, it } from "vitest";
import { normaliseHtml } from "../../tests/html_normalise";
import { parseFragmentForTests } from "../../tests/parse5_fragment";
import { DIVERGENCES } from "./corpus_divergences";
import { GFM_CASES } from "./gfm_cases";
import { markdownToHtml } from "./to_html";

interface SpecExample {
  readonly markdown: string;
  readonly html: string;
  readonly section: string;
  readonly number: number;
}

const require = createRequire(import.meta.url);
const examples = (require("commonmark-spec") as { tests: SpecExample[] }).tests;
/** The sections whose examples also run with raw tags on. */
const RAW_HTML_SECTIONS = new Set(["HTML blocks", "Raw HTML"]);

/** The examples write tabs as arrows. */
const tabs = (text: string) => text.replace(/→/g, "\t");

const convert = (markdown: string, rawTags: boolean) =>
  normaliseHtml(markdownToHtml(markdown, { rawTags, parseFragment: parseFragmentForTests }));

type Table = "commonmark" | "commonmarkRawTags" | "gfm";

/** The one row that covers a case, with its rule and output; fails on a case in two rows. */
function divergence(table: Table, id: string | number): { rule: string; html: string } | null {
  const rows = DIVERGENCES.filter((row) => row[table] !== undefined && Object.hasOwn(row[table]!, id));
  expect(rows.length, `${table} ${id} is in more than one row`).toBeLessThanOrEqual(1);
  const row = rows[0];
  return row ? { rule: row.rule, html: (row[table] as Record<string | number, string>)[id]! } : null;
}

function check(table: Table, id: string | number, markdown: string, reference: string, rawTags: boolean): void {
  const ours = convert(markdown, rawTags);
  const row = divergence(table, id);
  if (row === null) {
    expect(ours, `${table} ${id}`).toBe(normaliseHtml(reference));
  } else {
    expect(ours, `${table} ${id} (${row.rule})`).toBe(normaliseHtml(row.html));
    expect(ours, `${table} ${id} needs no row: it equals the reference`).not.toBe(normaliseHtml(reference));
  }
}

describe("CommonMark examples", () => {
  it("all 652 are there", () => {
    expect(examples).toHaveLength(652);
  });

  const sections = [...new Set(examples.map((example) => example.section))];
  it.each(sections)("%s, raw tags off", (section) => {
    for (const example of examples.filter((e) => e.section === section)) {
      check("commonmark", example.number, tabs(example.markdown), tabs(example.html), false);
    }
  });

  it.each([...RAW_HTML_SECTIONS])("%s, raw tags on", (section) => {
    for (const example of examples.filter((e) => e.section === section)) {
      check("commonmarkRawTags", example.number, tabs(example.markdown), tabs(example.html), true);
    }
  });
});

describe("GitHub extension cases", () => {
  it.each(GFM_CASES.map((c) => [c.id, c] as const))("%s", (_id, gfmCase) => {
    check("gfm", gfmCase.id, gfmCase.markdown, gfmCase.html, false);
  });
});

describe("the divergence table", () => {
  it("names only cases that exist, raw-tag rows only in the raw-HTML sections", () => {
    const numbers = new Map(examples.map((example) => [example.number, example.section]));
    const ids = new Set(GFM_CASES.map((c) => c.id));
    for (const row of DIVERGENCES) {
      for (const id of Object.keys(row.commonmark ?? {})) expect(numbers.has(Number(id)), id).toBe(true);
      for (const id of Object.keys(row.commonmarkRawTags ?? {})) {
        expect(RAW_HTML_SECTIONS.has(numbers.get(Number(id)) ?? ""), id).toBe(true);
      }
      for (const id of Object.keys(row.gfm ?? {})) expect(ids.has(id), id).toBe(true);
    }
  });

  it("holds the rules the dialect requires", () => {
    const covered = (table: Table, ids: (string | number)[]) =>
      ids.every((id) => DIVERGENCES.some((row) => row[table] && Object.hasOwn(row[table]!, id)));
    // Front matter, wiki links, the single tilde, the www. prefix, other schemes.
    expect(covered("commonmark", [96, 98, 548, 559, 590, 596])).toBe(true);
    expect(covered("gfm", ["strike-single", "autolink-www", "autolink-xmpp-scheme", "task-list", "strike-double"])).toBe(true);
  });
});
