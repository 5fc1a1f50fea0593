// A generated Markdown document of a given size that holds every construct of the page's
// dialect, and one long paragraph of dollar amounts that never close as math. Deterministic, so
// runs compare.

/** One section of every construct; `n` keeps links and names apart. */
function section(n: number): string {
  return `# Section ${n}

Setext heading ${n}
-------------------

A paragraph with *emphasis*, **strong text**, \`inline code\`, a [link](https://example.com/${n} "title"),
a [reference link][ref${n}], an image ![alt text|300x200](pics/image-${n}.png), an autolink <https://example.org/${n}>,
a bare www.example.net/page-${n} and mail@example.com address, ~~struck~~ and ==highlighted== words,
inline math $x_${n} + y^2$ and $$\\frac{a}{b}$$, a wiki link [[Note ${n}#Heading|shown]], an embed ![[pic-${n}.png]],
entities &amp; &copy; &#123;, escapes \\* \\_ \\[, a hard break  
and <span>raw <b>inline</b> HTML</span> with a <!-- comment --> inside.

> [!note]- A callout ${n}
> with a body line and *emphasis*
>
> > a nested quote

- a bullet item
- [ ] an open task
- [x] a done task
  1. a numbered item
  2. another one with \`code\`
     - deeper

\`\`\`js
function add${n}(a, b) {
  return a + b; // a comment
}
\`\`\`

\`\`\`python
def add(a, b):
    return a + b
\`\`\`

    indented code line ${n}
    another line

| Name | Value | Note |
|:-----|------:|:----:|
| a${n} | ${n} | *one* |
| b | \`x\` | [l](u) |

$$
\\int_0^${n} f(x)\\,dx
$$

<div align="center">
  <img src="logo.png" width="120">
</div>

<!-- a comment block -->

***

[ref${n}]: https://example.com/ref/${n} "Reference"

`;
}

/** Dollar amounts that never close as inline math: "$1 $2 …" in one paragraph. */
function unmatchedAmounts(count: number): string {
  const amounts: string[] = [];
  for (let i = 0; i < count; i++) amounts.push(`$${i % 1000}`);
  return `${amounts.join(" ")}\n\n`;
}

/** The document: front matter, the amounts paragraph, then sections up to `size` characters. */
export function benchDocument(size = 5 * 1024 * 1024): string {
  const parts = ["---\ntitle: Bench\ntags: [a, b]\n---\n\n", unmatchedAmounts(20_000)];
  let length = parts[0]!.length + parts[1]!.length;
  for (let n = 1; length < size; n++) {
    const next = section(n);
    parts.push(next);
    length += next.length;
  }
  return parts.join("");
}
