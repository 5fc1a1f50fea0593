"""The settings dialog in the real program: opened with a real Ctrl+Comma, in English and in German,
where it stands at its minimum of 640 x 480 (a page of 800 x 600) and at the window's minimum of
480 x 320. A script over every visible text of the dialog checks that no text is cut off (by a box
that clips it, an ellipsis, or the dialog's edge) and that no two texts overlap, for every section
and for a search; a text partly scrolled out of a scrolling column counts as reachable, not cut.
Screenshots of every state are kept as artefacts. Escape closes the dialog and the focus is back
in the editor."""

import os
import subprocess
import time

from tvtest import WORK, find_window, press_keys, run_tests, save_artifact
from webdriver import Session

INSTANCE = "settings-dialog"
# The page at 800 x 600, where the dialog stands at its minimum, and the window at its minimum.
SIZES = ((800, 600, True), (480, 320, False))

WAIT_FOR_VIEW = """
    const done = arguments[arguments.length - 1];
    const deadline = Date.now() + 10000;
    (function poll() {
        const view = document.querySelector('.tv-view.is-active .cm-content');
        if (view && window.tessaravine && window.tessaravine.ui.settings) done(true);
        else if (Date.now() > deadline) done(false);
        else setTimeout(poll, 20);
    })();
"""

# Sections drawn with the dialog's own builders and real texts, for the sections the page does
# not fill yet.
FIXTURES = """
    const kit = window.tessaravine.settingsKit;
    const t = kit.uiText;
    const builders = kit.SECTION_BUILDERS;
    const added = [];
    const fill = (id, build) => {
        if (builders[id]) return;
        builders[id] = build;
        added.push(id);
    };
    const choice = (ctx, id, key, help, options, value) => kit.settingsRow(ctx, {
        id, label: t(key), help: t(help),
        control: kit.segmentedChoice({name: t(key), value, options, onChoose: () => {}}),
    });
    const toggle = (ctx, id, key, help) => kit.settingsRow(ctx, {
        id, label: t(key), help: t(help),
        control: kit.settingsSwitch({name: t(key), on: true, onToggle: () => {}}),
    });
    fill('appearance', (ctx) => [
        kit.settingsGroup({title: t('settings.sections.look')},
            choice(ctx, 'mode', 'settings.sections.mode', 'settings.sections.system_follows_the_light_or', [
                {value: 'system', label: t('settings.sections.system')},
                {value: 'light', label: t('settings.sections.light')},
                {value: 'dark', label: t('settings.sections.dark')},
            ], ctx.settings.mode),
            toggle(ctx, 'titlebar', 'settings.sections.use_system_title_bar', 'settings.sections.your_desktop_draws_the_title')),
        kit.settingsFold({id: 'advanced', summary: t('settings.sections.advanced'), open: true},
            kit.settingsGroup({title: t('settings.sections.agent_changes')},
                choice(ctx, 'flash', 'settings.sections.highlight_duration', 'settings.sections.how_long_tessaravine_highlights_text',
                    [0, 1, 2, 3, 5].map((s) => ({value: s, label: s === 0 ? t('settings.sections.off') : s + ' s'})), 5))),
    ]);
    fill('editor', (ctx) => [kit.settingsGroup({title: t('settings.sections.text')},
        toggle(ctx, 'formatbar', 'settings.sections.format_toolbar', 'settings.sections.a_small_toolbar_with_bold'),
        toggle(ctx, 'renderhtml', 'settings.model.render_html', 'settings.sections.shows_html_in_markdown_files'))]);
    fill('updates', (ctx) => [kit.settingsGroup({title: t('settings.sections.updates')},
        kit.settingsRow(ctx, {id: 'update-mode', label: t('settings.sections.check_for_updates'), wide: true,
            help: t('settings.sections.not_chosen_yet_tessaravine_stays'),
            control: kit.externalLink(ctx, {text: t('settings.sections.privacy_notice'), target: 'https://example.org', rowId: 'update-mode'})}),
        kit.settingsRow(ctx, {id: 'updates', label: t('settings.sections.version_x', {version: '1.0.1'}),
            control: kit.settingsButton({label: t('settings.sections.check_for_updates'), onClick: () => {}})}))]);
    fill('about', (ctx) => [kit.settingsGroup({title: 'Tessaravine'},
        kit.settingsRow(ctx, {id: 'notices', label: t('settings.sections.third_party_licenses'),
            help: t('settings.sections.the_licenses_of_the_parts'),
            control: kit.settingsButton({label: t('settings.sections.show'), onClick: () => {}})}))]);
    return added;
"""

# Every visible text of the dialog: what is cut off, what overlaps.
CHECK_LAYOUT = """
    const dialog = document.querySelector('.tv-settings');
    const box = dialog.getBoundingClientRect();
    const problems = [];
    const shown = [];
    const name = (node) => JSON.stringify(node.data.trim().slice(0, 40));
    const outside = (a, r) => a.bottom <= r.top || a.top >= r.bottom;
    const walker = document.createTreeWalker(dialog, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        if (!node.data.trim()) continue;
        const element = node.parentElement;
        if (element.closest('[hidden], .tv-settings-live')) continue;
        const style = getComputedStyle(element);
        if (style.visibility !== 'visible') continue;
        if (style.textOverflow === 'ellipsis' && element.scrollWidth > element.clientWidth) problems.push('ellipsis: ' + name(node));
        const range = document.createRange();
        range.selectNodeContents(node);
        for (const rect of [...range.getClientRects()].filter((r) => r.width > 0.5 && r.height > 0.5)) {
            let scrolledAway = false;
            let scroller = null;
            // What the next clipping box must hold: the text, or, inside a scrolling column, that
            // column's own box.
            let probe = rect;
            for (let up = element; up && up !== dialog.parentElement; up = up.parentElement) {
                const clip = getComputedStyle(up);
                const r = up.getBoundingClientRect();
                if (clip.overflowX !== 'visible' && (rect.left < r.left - 0.5 || rect.right > r.right + 0.5)) {
                    problems.push('cut at the side by ' + up.className + ': ' + name(node));
                }
                const scrolls = clip.overflowY === 'auto' || clip.overflowY === 'scroll';
                if (clip.overflowY !== 'visible' && (probe.top < r.top - 0.5 || probe.bottom > r.bottom + 0.5)) {
                    // A scrolling column: a text out of its view is reached by scrolling, not cut.
                    if (!scrolls) problems.push('cut at the top or bottom by ' + up.className + ': ' + name(node));
                    else if (outside(probe, r)) scrolledAway = true;
                }
                if (scrolls && !scroller) {
                    scroller = r;
                    probe = r;
                }
            }
            if (rect.left < box.left - 0.5 || rect.right > box.right + 0.5) problems.push('outside the dialog: ' + name(node));
            if (!scroller && (rect.top < box.top - 0.5 || rect.bottom > box.bottom + 0.5)) problems.push('outside the dialog: ' + name(node));
            if (scrolledAway) continue;
            const top = scroller ? Math.max(rect.top, scroller.top) : rect.top;
            const bottom = scroller ? Math.min(rect.bottom, scroller.bottom) : rect.bottom;
            shown.push({node, rect: {left: rect.left, right: rect.right, top, bottom}});
        }
    }
    for (let i = 0; i < shown.length; i++) {
        for (let j = i + 1; j < shown.length; j++) {
            const a = shown[i].rect;
            const b = shown[j].rect;
            if (shown[i].node === shown[j].node) continue;
            const w = Math.min(a.right, b.right) - Math.max(a.left, b.left);
            const h = Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top);
            if (w > 1 && h > 1) problems.push('overlap: ' + name(shown[i].node) + ' and ' + name(shown[j].node));
        }
    }
    return {problems: [...new Set(problems)], texts: shown.length,
            size: [Math.round(box.width), Math.round(box.height)], page: [innerWidth, innerHeight]};
"""

session = None
window = None


def wait_for(body, timeout=10):
    """Polls a function body in the page until it gives a true value."""
    deadline = time.monotonic() + timeout
    while True:
        value = session.execute(body)
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for: {body} (last {value!r})\n{session.log.text()}")
        time.sleep(0.05)


def keep_screenshot(name):
    shot = subprocess.run(["import", "-window", str(window), "png:-"], capture_output=True, check=True)
    save_artifact(f"settings-dialog-{name}.png", shot.stdout)


def page_size():
    return tuple(session.execute("return [innerWidth, innerHeight];"))


def resize_window(width, height):
    """Gives the window a size and waits until the page has settled at its new size."""
    before = page_size()
    subprocess.run(["xdotool", "windowsize", "--sync", str(window), str(width), str(height)], check=True, timeout=10)
    deadline = time.monotonic() + 10
    last = None
    while time.monotonic() < deadline:
        time.sleep(0.2)
        size = page_size()
        if size == last and size != before:
            return size
        last = size
    return page_size()


def resize(width, height, page):
    """The window at this size, or, with `page`, at the size that gives the page this size."""
    size = resize_window(width, height)
    if page and size != (width, height):
        size = resize_window(2 * width - size[0], 2 * height - size[1])
    return size


def check_dialog(label):
    """Every section, then a search, at the current size and language."""
    sections = session.execute("return [...document.querySelectorAll('.tv-settings-nav-item')].map((e) => e.dataset.section);")
    assert len(sections) == 9, sections
    results = {}
    for section in sections:
        session.execute("document.querySelector(`.tv-settings-nav-item[data-section='${arguments[0]}']`).click();", section)
        wait_for(f"return document.querySelector('.tv-settings-nav-item.is-current')?.dataset.section === '{section}';")
        results[section] = session.execute(CHECK_LAYOUT)
        keep_screenshot(f"{label}-{section}")
    session.execute("""
        const search = document.querySelector('.tv-settings-search');
        search.value = arguments[0];
        search.dispatchEvent(new Event('input'));
    """, "dark")
    wait_for("return document.querySelector('.tv-settings-result') !== null;")
    results["search"] = session.execute(CHECK_LAYOUT)
    keep_screenshot(f"{label}-search")
    session.execute("""
        const search = document.querySelector('.tv-settings-search');
        search.value = '';
        search.dispatchEvent(new Event('input'));
    """)
    problems = {name: result["problems"] for name, result in results.items() if result["problems"]}
    assert not problems, f"{label}: {problems}"
    assert all(result["texts"] > 3 for result in results.values()), results
    return results


def open_with_chord():
    press_keys(window, "ctrl+comma")
    wait_for("return !document.querySelector('.tv-settings-backdrop').hidden;")


def close_with_escape():
    press_keys(window, "Escape")
    wait_for("return document.querySelector('.tv-settings-backdrop').hidden;")
    focus = session.execute("return document.activeElement && document.activeElement.closest('.cm-content') !== null;")
    assert focus is True, "the focus is not back in the editor"


def test_the_dialog_opens_with_its_chord_and_fits_in_english_and_german():
    global session, window
    path = os.path.join(WORK, "notes.md")
    with open(path, "w", encoding="utf-8") as out:
        out.write("# Notes\n\nSome words to edit.\n")
    session = Session(f"--instance={INSTANCE}", path, hooks=("page",))
    assert session.execute_async(WAIT_FOR_VIEW) is True, session.log.text()
    session.execute(FIXTURES)
    window = find_window("Tessaravine", log=session.log.text)
    for language in ("en", "de"):
        outcome = session.execute_async("""
            const done = arguments[arguments.length - 1];
            window.tessaravine.shellCall('updateSettings', {language: arguments[0]}).then(() => done('ok'), (e) => done(String(e.message)));
        """, language)
        assert outcome == "ok", outcome
        wait_for(f"return document.documentElement.lang === '{language}';")
        for width, height, page in SIZES:
            size = resize(width, height, page)
            if page:
                assert size == (width, height), size
            open_with_chord()
            results = check_dialog(f"{language}-{width}x{height}")
            # Centred with 32 px around it, 12 px in a small window; at least 640 x 480 where that fits.
            pad = 12 if size[0] <= 720 or size[1] <= 560 else 32
            expected = [min(max(640, round(size[0] * 0.8)), size[0] - 2 * pad), min(max(480, round(size[1] * 0.8)), size[1] - 2 * pad)]
            assert results["appearance"]["size"] == expected, (size, results["appearance"])
            title = session.execute("return document.querySelector('.tv-settings-title').textContent;")
            assert title == ("Settings" if language == "en" else "Einstellungen"), title
            close_with_escape()


def test_the_program_ends_with_the_session():
    session.close()
    time.sleep(0.2)


run_tests(globals())
