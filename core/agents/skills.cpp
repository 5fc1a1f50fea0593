/*
 * Installs, updates, reports and removes the skill file that teaches coding agents the `tvine`
 * command line. `skill_path` and `agent_home_folder` map an agent to its places under a home
 * folder. Reading goes through `read_skill_file`, which gives nothing for a file it does not
 * accept, and writing goes through `write_skill_file`, which swaps in a finished temporary file.
 * The marker decides ownership: `install_skill`, `remove_skill` and `refresh_skills` leave a file
 * without it alone. Write and removal errors come back as `IoResult`, but cleanup errors and those
 * met by `refresh_skills` are dropped.
 */
#include "core/agents/skills.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>

#include <fmt/format.h>

#include "core/base/paths.h"
#include "core/base/sys_path.h"
#include "core/base/unicode.h"
#include "core/base/xdg_dirs.h"

namespace tv {

namespace {

// Far larger than the skill text: a bigger file is not one of ours, and is not read whole.
constexpr off_t skill_file_read_limit = 1 << 20;

// The raw string starts with a line feed of its own, which is not part of the text.
constexpr std::string_view skill_text_literal = R"skill(
---
name: tessaravine
description: Show and edit markdown, text, and CSV files in Tessaravine, a markdown editor with live preview, while the user watches. Use it to open a file for the user, to edit a file that the user has open in Tessaravine, or to let the user follow your edits live. It works through the tvine command line.
---

# Tessaravine

Tessaravine is a markdown editor with live preview on the computer of the user.
The `tvine` command line controls it. Tessaravine starts by itself when it does
not run. Tessaravine is not a code editor: do not use it for source code.

## When to use it

- The user wants a file in Tessaravine, or a result reads better as a
  document: open the file as a tab with `tvine open`. Do not paste long text
  into the chat.
- The user has a file open in Tessaravine and asks for a change: edit it with
  `tvine`. The cursor of the user, the unsaved text, and the undo history stay.
- The user wants to follow along: open the file first with `--focus`, then
  edit it in small steps.

A file that you open (`tvine open`, `tvine new`) stays in the background:
the tab of the user stays active, and the Tessaravine window stays where it
is. This is right for a file that you open for your own work.

- Add `--focus` when the user asked for that file or wants to follow your
  edits. Its tab becomes the active one, and the window stays where it is.
- Add `--front` only when the user asks in this request to see the file now.
  The tab becomes active and Tessaravine comes in front of other programs. It
  takes the keyboard from the program that the user is in, so never add it on
  your own.

## Commands

A tab is a tab id or a file path. `tvine open`, `tvine new`, and `tvine tabs`
print the tab id of each tab: name it in the commands that follow, also for a
file that waits in the background. Without a tab, a command
uses the focused tab at that moment, the one the user is working in, and it reports
which tab that was. Do not rely on it across steps: the user can click elsewhere.
`tvine set-text` replaces the whole text, so it always needs a tab.
Add `--json` for structured output.

```
tvine open notes.md [--create] [--focus] [--front]
                                                open files as tabs
tvine new [file] [--focus] [--front]           make a new sheet
tvine tabs                                     list the open tabs
tvine panes                                    the panes: the place of each, its tabs,
                                                and the tab it shows
tvine open notes.md --right draft.md [--focus] [--front]
                                                make a pane beside an open tab
                                                (or --left, --above, --below)
tvine open notes.md --with draft.md [--focus] [--front]
                                                join the pane of an open tab
tvine read notes.md                            the text as the editor shows it
tvine outline notes.md                         the headings with line numbers
tvine selection notes.md                       what the user selected
tvine select notes.md 12:1 12:20               select a range (line:column)
tvine scroll notes.md --heading "Results"      or --line 40
tvine save notes.md | close <tab> | focus <tab> | rename <tab> <name>
tvine mode data.csv table                      markdown, plain, or table
tvine settings                                 print the settings
tvine set colors.links blue                    change one setting (see rule 8)
```

## Edits

The text of an edit comes from a file or from stdin, never from an argument.
This keeps quotes, backticks, and backslashes exact on every system.

```
tvine replace notes.md --old old.txt --new new.txt [--all]
tvine insert notes.md --at end --file part.md   (or --at start, cursor, 12:1)
tvine set-text notes.md --file whole.md
```

Write the texts to temporary files first, or pipe one text on stdin
(`--old -`, `--new -`, or no `--file`).

## Panes

A window has up to 3 panes across and 3 down. Each pane has its own tabs and
shows one of them. A file is in one pane only.

- The user names no file: run `tvine panes` once, when the request arrives, to
  find the focused tab. Treat that tab as assigned for the whole task.
- The user assigns a file: keep working in that file.

Either way, name the file (or the tab id of an untitled tab) in every command,
also when the user clicks elsewhere. The focused tab can change while you work.

- You do not know which file: ask one short question that names the options.
- Rearrange panes only when the user tells you to. `--right`, `--left`,
  `--above`, `--below`, and `--with` move a file that is already open.
- A file that you place this way also stays in the background. Name the file
  in the commands that follow, since a command without a tab still goes to the
  tab of the user.

## Rules

1. Read before you edit: `tvine read` gives the current text, also unsaved
   changes.
2. Prefer `replace` with a short, unique old text. The old text must match
   exactly once, or give `--all`. Use `set-text` only for large rewrites.
3. Tessaravine saves by itself about 300 ms after an edit. Do not write the
   same file on disk while you edit it through `tvine`.
4. Text is UTF-8. A BOM goes away and CRLF becomes LF.
5. Do not close tabs or change settings that the user did not ask about.
6. Check the exit code: 0 is success. On an error, tvine prints the reason on
   stderr. Fix the cause, and do not repeat the same call unless the code below
   says so. With `--json`, an error that has a code also prints
   `{"error": {"code": "...", "message": "..."}}` on stdout. Through MCP, the
   tool result carries the same object in `structuredContent`. Act on the code,
   not on the text:
   - `permissionDenied`: see 7.
   - `unknownMethod`: this version of Tessaravine does not know the command.
     Ask the user to update Tessaravine.
   - `noSuchTab`: no tab has this id, or the tab is closed. List the tabs again
     with `tvine tabs`.
   - `fileNotFound`: the file does not exist. Check the path, or create the file.
   - `fileTooLarge`: the file is larger than 50 MB, which Tessaravine does not
     open. Do not try again.
   - `fileNotText`: the file is not a text file that Tessaravine can read. Do
     not try again.
   - `changedOnDisk`: another program changed the file. Read the tab again
     before you edit it.
   - `unsavedText`: the tab has unsaved text and no file. Ask the user to save
     it.
   - `editorTimeout`: the editor did not load or answer in time, so the call
     may have run. Read the tab, then try once more if the change is not there.
   - `tabRequired`: the command replaces the whole text and named no tab.
     Nothing changed. Name the tab by its tab id or file path.

   An error without a code has only its message. Read it and fix the cause.
7. Exit code 3 means the user turned this action off in Tessaravine Settings,
   Agent permissions (stderr names the command). Do not retry it, and do not
   work around it, for example by writing the file on disk instead. Tell the
   user which command is off and ask them to turn it on. Through MCP, the tool
   returns the same text as an error. `tvine settings` lists the actions that
   are off.
8. You cannot change Agent permissions or the update setting, and you cannot
   turn off the highlight of agent changes (`flashSeconds 0`). `tvine set`
   refuses these three, and only the user can change them. You can set the
   highlight to 1, 2, 3 or 5 seconds. Keyboard shortcuts need the Agent
   permission "Change keyboard shortcuts", which is off by default. If the user
   asks you to change one of these, tell them where:
   - Agent permissions: Settings, Agent permissions.
   - The update setting: Settings, Updates.
   - The highlight of agent changes: Settings, Appearance, Advanced.
   - A keyboard shortcut: Settings, Shortcuts. The user can also turn the
     permission on.

<!-- tessaravine-skill: written by Tessaravine. `tvine connect` updates it, and `tvine connect --remove` removes it. -->
)skill";

constexpr std::string_view agents_md_literal =
    "## Tessaravine\n"
    "\n"
    "Tessaravine, a markdown editor with live preview, runs on this computer. Use the `tvine` command line\n"
    "to show files to me and to edit files that I have open: `tvine open <file>`, `tvine read <file>`,\n"
    "`tvine replace <file> --old <file> --new <file>`. Text for edits comes from a file or stdin.\n"
    "Run `tvine help` for all commands.\n";

bool is_absolute(std::string_view path) {
  return !path.empty() && path.front() == '/';
}

// Drops a CR only when an LF follows: "a\r\nb" becomes "a\nb", while a lone CR stays. One CR goes
// per line end, so "\r\r\n" becomes "\r\n".
std::string crlf_to_lf(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out.push_back(text[i]);
  }
  return out;
}

// Works on the text alone, without looking at the disk: "/a/b" gives "/a", "/a" gives "/", and "a"
// gives ".". The paths "/" and "." are their own parents, which ends the recursion in
// `make_folders`.
std::string parent_of(std::string_view path) {
  const auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

// Makes `folder` and every missing folder above it.
IoResult<void> make_folders(std::string_view folder) {
  // Follows links, so a link to a folder counts as that folder. Anything else in its place, such
  // as a regular file, gives ENOTDIR.
  auto st = sys::stat(folder);
  if (st) {
    if (S_ISDIR(st->st_mode)) return {};
    return std::unexpected(IoError::from_errno(ENOTDIR));
  }
  if (!st.error().is(ENOENT)) return std::unexpected(st.error());
  const std::string parent = parent_of(folder);
  // Parents come first, since mkdir makes one level at a time. With only /h present, /h/a/b
  // recurses up to /h, then makes /h/a and /h/a/b.
  if (parent != folder) {
    if (auto made = make_folders(parent); !made) return made;
  }
  // Another process can make the folder between the stat and this call, so EEXIST counts as
  // success. The umask narrows 0777.
  if (auto made = sys::mkdir(folder, 0777); !made && !made.error().is(EEXIST)) return made;
  return {};
}

// A name nobody can have planted in advance: a link or FIFO put at a fixed temporary name would
// otherwise be written through.
std::string fresh_temporary_name(std::string_view path) {
  std::uint64_t random = 0;
  if (::getrandom(&random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
    random = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  }
  // Appending to `path` keeps the temporary file in the target's folder, so the later rename does
  // not have to cross file systems. The number is padded to 16 hex digits: 255 ends the name in
  // -00000000000000ff.tmp.
  return fmt::format("{}.{}-{:016x}.tmp", path, ::getpid(), random);
}

// Writes `text` in full to a new file beside `path` and returns its name. The caller then owns
// that file and must rename or delete it; after a failed write, it is deleted here.
IoResult<std::string> write_temporary_file(std::string_view path, std::string_view text) {
  for (int attempt = 0;; ++attempt) {
    std::string temporary = fresh_temporary_name(path);
    auto fd = sys::open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
    if (!fd) {
      // A taken name is retried with a fresh one. Attempts 0 to 7 may go round again, so the ninth
      // EEXIST in a row is returned.
      if (fd.error().is(EEXIST) && attempt < 8) continue;
      return std::unexpected(fd.error());
    }
    const auto written = [&]() -> IoResult<void> {
      if (auto r = sys::write_all(fd->get(), text); !r) return r;
      // The data must reach the disk before the rename, or a crash could leave the final name on
      // an empty or partial file.
      if (auto r = sys::fsync(fd->get()); !r) return r;
      // Some file systems report a failed write only at close, so its result counts too.
      return sys::close(std::move(*fd));
    }();
    if (!written) {
      // Created exclusively just now: the file is ours to remove.
      (void)sys::unlink(temporary);
      return std::unexpected(written.error());
    }
    return temporary;
  }
}

}  // namespace

std::string_view skill_text() {
  // The front matter has to open with --- on the very first line, so the text must not begin with
  // a line feed.
  return skill_text_literal.substr(1);
}

std::string_view agents_md_text() {
  return agents_md_literal;
}

std::string mcp_json_text(std::string_view cli) {
  // Built from the inside out as {"mcpServers": {"tessaravine": {"command": cli, "args":
  // ["mcp"]}}}. Going through Json escapes quotes and backslashes in `cli`.
  Json server = Json::object();
  server["command"] = std::string(cli);
  server["args"] = Json::array({"mcp"});
  Json servers = Json::object();
  servers["tessaravine"] = std::move(server);
  Json config = Json::object();
  config["mcpServers"] = std::move(servers);
  return config.dump(2);
}

std::optional<std::string> agent_home() {
  // The variable replaces the real home only when it holds an absolute path; an unset, empty or
  // relative value falls through to `home_dir`.
  if (const char* value = std::getenv("TESSARAVINE_AGENT_HOME"); value && is_absolute(value)) return std::string(value);
  return home_dir();
}

bool is_known_agent(std::string_view id) {
  for (const auto& agent : AGENTS) {
    if (agent.id == id) return true;
  }
  return false;
}

// An id other than claude and codex gets the opencode path, so an unknown id is not reported here;
// `is_known_agent` is the check for that.
std::string skill_path(std::string_view home, std::string_view agent) {
  if (agent == "claude") return join_path(home, ".claude/skills/tessaravine/SKILL.md");
  if (agent == "codex") return join_path(home, ".agents/skills/tessaravine/SKILL.md");
  return join_path(home, ".config/opencode/skills/tessaravine/SKILL.md");
}

// `agent_detected` looks for this folder. The codex skill lives outside it, under .agents, so
// installing a skill can create this folder for claude and opencode but not for codex.
std::string agent_home_folder(std::string_view home, std::string_view agent) {
  if (agent == "claude") return join_path(home, ".claude");
  if (agent == "codex") return join_path(home, ".codex");
  return join_path(home, ".config/opencode");
}

// A missing, unreadable, irregular, too large or non-UTF-8 file gives the same empty result, so
// callers cannot tell these cases apart.
std::optional<std::string> read_skill_file(std::string_view path) {
  // O_NOFOLLOW refuses a link as the last part of the path. O_NONBLOCK keeps the open from waiting
  // for a writer when a FIFO is there, and O_NOCTTY keeps a terminal from becoming the controlling
  // one.
  auto fd = sys::open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (!fd) return std::nullopt;
  auto st = sys::fstat(fd->get());
  // Checks the opened file, not the path, so the answer is about the very file that is read next.
  // A size of exactly 1048576 bytes still passes.
  if (!st || !S_ISREG(st->st_mode) || st->st_size > skill_file_read_limit) return std::nullopt;
  auto text = sys::read_all(fd->get());
  if (!text || !is_valid_utf8(*text)) return std::nullopt;
  return std::move(*text);
}

bool has_skill_marker(std::string_view path) {
  const auto text = read_skill_file(path);
  return text && text->find(SKILL_MARKER) != std::string::npos;
}

bool is_current_skill(std::string_view text) {
  // A copy saved with CRLF line ends still counts as current; any other difference makes it
  // outdated.
  return crlf_to_lf(text) == skill_text();
}

// Replaces the file in one step: a reader sees the old text or the new, not a mix. The rename
// replaces a link at `path` itself and does not write to its target.
IoResult<void> write_skill_file(std::string_view path, std::string_view text) {
  const std::string folder = parent_of(path);
  if (auto made = make_folders(folder); !made) return made;
  auto temporary = write_temporary_file(path, text);
  if (!temporary) return std::unexpected(temporary.error());
  if (auto moved = sys::rename(*temporary, path); !moved) {
    (void)sys::unlink(*temporary);
    return moved;
  }
  // The rename is durable only once the folder's entry is on the disk.
  (void)sys::fsync_dir(folder);
  return {};
}

// True when a regular file named like the agent's id lies in a PATH folder, or when the agent's
// home folder exists. Links are followed, and the execute bit is not looked at. Without
// `path_env`, only the home folder counts.
bool agent_detected(std::optional<std::string_view> path_env, std::string_view home, std::string_view agent) {
  if (path_env) {
    std::string_view rest = *path_env;
    for (;;) {
      const auto colon = rest.find(':');
      // For "/usr/bin":bin:/opt/x the entries are /usr/bin once its quotes are gone, bin, which is
      // skipped as relative, and /opt/x. On the last one `colon` is npos, and substr takes all
      // that is left.
      std::string_view entry = rest.substr(0, colon);
      // Some installers write a PATH entry in double quotes; the shell would have taken them off.
      while (!entry.empty() && entry.front() == '"') entry.remove_prefix(1);
      while (!entry.empty() && entry.back() == '"') entry.remove_suffix(1);
      // A relative entry would look in whatever folder the program runs in.
      if (is_absolute(entry)) {
        if (auto st = sys::stat(join_path(entry, agent)); st && S_ISREG(st->st_mode)) return true;
      }
      // Must come before the next line: npos + 1 wraps to 0, so nothing would be removed and the
      // last entry would be searched forever.
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  auto st = sys::stat(agent_home_folder(home, agent));
  return st && S_ISDIR(st->st_mode);
}

Json agent_state_json(const AgentRow& agent, std::string_view home, std::optional<std::string_view> path_env) {
  const std::string path = skill_path(home, agent.id);
  const auto text = read_skill_file(path);
  Json state = Json::object();
  state["id"] = agent.id;
  state["name"] = agent.label;
  state["detected"] = agent_detected(path_env, home, agent.id);
  // True for any file that `read_skill_file` accepts, with or without the marker; `current` then
  // judges the same text.
  state["installed"] = text.has_value();
  state["current"] = text && is_current_skill(*text);
  // A path can hold bytes that are not UTF-8, which JSON text cannot carry.
  state["path"] = utf8_lossy(path);
  return state;
}

IoResult<SkillChange> install_skill(std::string_view path) {
  // lstat also finds a dangling link, a folder or a FIFO, which `has_skill_marker` turns down, so
  // they stay as they are. With nothing there, or with a marked file, the text is written, even
  // when it is already current.
  if (!has_skill_marker(path) && sys::lstat(path)) return SkillChange::NotOurs;
  if (auto written = write_skill_file(path, skill_text()); !written) return std::unexpected(written.error());
  return SkillChange::Written;
}

// A file without the marker gives `NotThere`, the same as no file at all. Of the folders, only the
// innermost one goes; those above it stay even when empty.
IoResult<SkillChange> remove_skill(std::string_view path) {
  // Only a regular file of ours goes: `has_skill_marker` reads neither links nor FIFOs.
  if (!has_skill_marker(path)) return SkillChange::NotThere;
  if (auto removed = sys::unlink(path); !removed) return std::unexpected(removed.error());
  // Fails, as it should, while anything else is in the folder.
  (void)sys::rmdir(parent_of(path));
  return SkillChange::Removed;
}

void refresh_skills(std::string_view home) {
  for (const auto& agent : AGENTS) {
    const std::string path = skill_path(home, agent.id);
    const auto text = read_skill_file(path);
    // Skips a missing file, one without the marker and a current one, so a refresh never installs
    // the skill anew. A failed write is ignored, and the loop goes on to the next agent.
    if (!text || text->find(SKILL_MARKER) == std::string::npos || is_current_skill(*text)) continue;
    (void)write_skill_file(path, skill_text());
  }
}

}  // namespace tv
