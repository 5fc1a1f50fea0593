// Cases of the four GitHub extensions (tables, strikethrough, bare links, task lists), written
// from the rules GFM writes down for them, with the HTML those rules give.
// The corpus test holds the conversion to them, or to a row of the divergence table.

export interface GfmCase {
  readonly id: string;
  readonly markdown: string;
  /** The HTML that GFM gives for the source. */
  readonly html: string;
}

export const GFM_CASES: readonly GfmCase[] = [
  // Tables: a header row, a delimiter row with the same number of cells, then body rows.
  {
    id: "table-basic",
    markdown: "| foo | bar |\n| --- | --- |\n| baz | bim |\n",
    html: "<table>\n<thead>\n<tr>\n<th>foo</th>\n<th>bar</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td>baz</td>\n<td>bim</td>\n</tr>\n</tbody>\n</table>\n",
  },
  {
    id: "table-alignment",
    markdown: "| abc | defghi |\n:-: | -----------:\nbar | baz\n",
    html: '<table>\n<thead>\n<tr>\n<th align="center">abc</th>\n<th align="right">defghi</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td align="center">bar</td>\n<td align="right">baz</td>\n</tr>\n</tbody>\n</table>\n',
  },
  {
    id: "table-left-alignment",
    markdown: "| a | b |\n|:--|---|\n| c | d |\n",
    html: '<table>\n<thead>\n<tr>\n<th align="left">a</th>\n<th>b</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td align="left">c</td>\n<td>d</td>\n</tr>\n</tbody>\n</table>\n',
  },
  {
    id: "table-escaped-pipes",
    markdown: "| f\\|oo  |\n| ------ |\n| b `\\|` az |\n| b **\\|** im |\n",
    html: "<table>\n<thead>\n<tr>\n<th>f|oo</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td>b <code>|</code> az</td>\n</tr>\n<tr>\n<td>b <strong>|</strong> im</td>\n</tr>\n</tbody>\n</table>\n",
  },
  {
    id: "table-ended-by-block-quote",
    markdown: "| abc | def |\n| --- | --- |\n| bar | baz |\n> bar\n",
    html: "<table>\n<thead>\n<tr>\n<th>abc</th>\n<th>def</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td>bar</td>\n<td>baz</td>\n</tr>\n</tbody>\n</table>\n<blockquote>\n<p>bar</p>\n</blockquote>\n",
  },
  {
    id: "table-row-without-pipe",
    markdown: "| abc | def |\n| --- | --- |\n| bar | baz |\nbar\n\nbar\n",
    html: "<table>\n<thead>\n<tr>\n<th>abc</th>\n<th>def</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td>bar</td>\n<td>baz</td>\n</tr>\n<tr>\n<td>bar</td>\n<td></td>\n</tr>\n</tbody>\n</table>\n<p>bar</p>\n",
  },
  {
    id: "table-delimiter-count-differs",
    markdown: "| abc | def |\n| --- |\n| bar |\n",
    html: "<p>| abc | def |\n| --- |\n| bar |</p>\n",
  },
  {
    id: "table-short-and-long-rows",
    markdown: "| abc | def |\n| --- | --- |\n| bar |\n| bar | baz | boo |\n",
    html: "<table>\n<thead>\n<tr>\n<th>abc</th>\n<th>def</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td>bar</td>\n<td></td>\n</tr>\n<tr>\n<td>bar</td>\n<td>baz</td>\n</tr>\n</tbody>\n</table>\n",
  },
  {
    id: "table-empty-cell",
    markdown: "| a | b |\n| - | - |\n|   | x |\n",
    html: "<table>\n<thead>\n<tr>\n<th>a</th>\n<th>b</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td></td>\n<td>x</td>\n</tr>\n</tbody>\n</table>\n",
  },
  {
    id: "table-header-only",
    markdown: "| abc | def |\n| --- | --- |\n",
    html: "<table>\n<thead>\n<tr>\n<th>abc</th>\n<th>def</th>\n</tr>\n</thead>\n</table>\n",
  },
  // Strikethrough: one or two tildes around text; three or more are no delimiter.
  {
    id: "strike-double",
    markdown: "~~Hi~~ Hello, world!\n",
    html: "<p><del>Hi</del> Hello, world!</p>\n",
  },
  {
    id: "strike-single",
    markdown: "Hello, ~there~ world!\n",
    html: "<p>Hello, <del>there</del> world!</p>\n",
  },
  {
    id: "strike-across-paragraphs",
    markdown: "This ~~has a\n\nnew paragraph~~.\n",
    html: "<p>This ~~has a</p>\n<p>new paragraph~~.</p>\n",
  },
  {
    id: "strike-three-tildes",
    markdown: "This will ~~~not~~~ strike.\n",
    html: "<p>This will ~~~not~~~ strike.</p>\n",
  },
  // Bare links: www. addresses, http and https URLs, e-mail addresses.
  {
    id: "autolink-www",
    markdown: "www.commonmark.org\n",
    html: '<p><a href="http://www.commonmark.org">www.commonmark.org</a></p>\n',
  },
  {
    id: "autolink-www-path",
    markdown: "Visit www.commonmark.org/help for more information.\n",
    html: '<p>Visit <a href="http://www.commonmark.org/help">www.commonmark.org/help</a> for more information.</p>\n',
  },
  {
    id: "autolink-trailing-punctuation",
    markdown: "Visit www.commonmark.org.\n\nVisit www.commonmark.org/a.b.\n",
    html: '<p>Visit <a href="http://www.commonmark.org">www.commonmark.org</a>.</p>\n<p>Visit <a href="http://www.commonmark.org/a.b">www.commonmark.org/a.b</a>.</p>\n',
  },
  {
    id: "autolink-parentheses",
    markdown:
      "www.google.com/search?q=Markup+(business)\n\nwww.google.com/search?q=Markup+(business)))\n\n(www.google.com/search?q=Markup+(business))\n\n(www.google.com/search?q=Markup+(business)\n",
    html:
      '<p><a href="http://www.google.com/search?q=Markup+(business)">www.google.com/search?q=Markup+(business)</a></p>\n' +
      '<p><a href="http://www.google.com/search?q=Markup+(business)">www.google.com/search?q=Markup+(business)</a>))</p>\n' +
      '<p>(<a href="http://www.google.com/search?q=Markup+(business)">www.google.com/search?q=Markup+(business)</a>)</p>\n' +
      '<p>(<a href="http://www.google.com/search?q=Markup+(business)">www.google.com/search?q=Markup+(business)</a></p>\n',
  },
  {
    id: "autolink-entity-end",
    markdown: "www.google.com/search?q=commonmark&hl=en\n\nwww.google.com/search?q=commonmark&hl;\n",
    html:
      '<p><a href="http://www.google.com/search?q=commonmark&amp;hl=en">www.google.com/search?q=commonmark&amp;hl=en</a></p>\n' +
      '<p><a href="http://www.google.com/search?q=commonmark">www.google.com/search?q=commonmark</a>&amp;hl;</p>\n',
  },
  {
    id: "autolink-less-than",
    markdown: "www.commonmark.org/he<lp\n",
    html: '<p><a href="http://www.commonmark.org/he">www.commonmark.org/he</a>&lt;lp</p>\n',
  },
  {
    id: "autolink-http",
    markdown: "http://commonmark.org\n\n(Visit https://encrypted.google.com/search?q=Markup+(business))\n",
    html:
      '<p><a href="http://commonmark.org">http://commonmark.org</a></p>\n' +
      '<p>(Visit <a href="https://encrypted.google.com/search?q=Markup+(business)">https://encrypted.google.com/search?q=Markup+(business)</a>)</p>\n',
  },
  {
    id: "autolink-email",
    markdown: "foo@bar.baz\n",
    html: '<p><a href="mailto:foo@bar.baz">foo@bar.baz</a></p>\n',
  },
  {
    id: "autolink-email-plus",
    markdown: "hello@mail+xyz.example isn't valid, but hello+xyz@mail.example is.\n",
    html: '<p>hello@mail+xyz.example isn\'t valid, but <a href="mailto:hello+xyz@mail.example">hello+xyz@mail.example</a> is.</p>\n',
  },
  {
    id: "autolink-email-ends",
    markdown: "a.b-c_d@a.b\n\na.b-c_d@a.b.\n\na.b-c_d@a.b-\n\na.b-c_d@a.b_\n",
    html:
      '<p><a href="mailto:a.b-c_d@a.b">a.b-c_d@a.b</a></p>\n' +
      '<p><a href="mailto:a.b-c_d@a.b">a.b-c_d@a.b</a>.</p>\n' +
      "<p>a.b-c_d@a.b-</p>\n<p>a.b-c_d@a.b_</p>\n",
  },
  {
    id: "autolink-mailto-scheme",
    markdown: "mailto:foo@bar.baz\n",
    html: '<p><a href="mailto:foo@bar.baz">mailto:foo@bar.baz</a></p>\n',
  },
  {
    id: "autolink-xmpp-scheme",
    markdown: "xmpp:foo@bar.baz\n",
    html: '<p><a href="xmpp:foo@bar.baz">xmpp:foo@bar.baz</a></p>\n',
  },
  // Task list items: "[ ]" or "[x]" and white space at the start of a list item's paragraph.
  {
    id: "task-list",
    markdown: "- [ ] foo\n- [x] bar\n",
    html: '<ul>\n<li><input disabled="" type="checkbox"> foo</li>\n<li><input checked="" disabled="" type="checkbox"> bar</li>\n</ul>\n',
  },
  {
    id: "task-list-nested",
    markdown: "- [x] foo\n  - [ ] bar\n  - [x] baz\n- [ ] bim\n",
    html:
      '<ul>\n<li><input checked="" disabled="" type="checkbox"> foo\n<ul>\n' +
      '<li><input disabled="" type="checkbox"> bar</li>\n<li><input checked="" disabled="" type="checkbox"> baz</li>\n' +
      '</ul>\n</li>\n<li><input disabled="" type="checkbox"> bim</li>\n</ul>\n',
  },
  {
    id: "task-marker-needs-space",
    markdown: "- [x]foo\n",
    html: "<ul>\n<li>[x]foo</li>\n</ul>\n",
  },
];
