// The files section: where new sheets go, the file types and, on Linux, the applications menu.
import { isRecord } from "../../bridge/host_messages";
import { buildElement } from "../../dom/build_element";
import { uiText } from "../../i18n/ui_text";
import {
  errorText,
  settingsButton,
  settingsGroup,
  settingsRow,
  type AppMenuStatus,
  type SettingsContext,
} from "../dialog_kit";
import { FILE_TYPE_GROUPS, VIEW_MODE_LABELS, type NewSheetLocation } from "../settings_model";

const NO_APP_MENU: AppMenuStatus = { available: false, added: false, path: null };

function appMenuOf(value: unknown): AppMenuStatus {
  if (!isRecord(value)) return NO_APP_MENU;
  const path = value["path"];
  return {
    available: value["available"] === true,
    added: value["added"] === true,
    path: typeof path === "string" && path !== "" ? path : null,
  };
}

async function pickFolder(context: SettingsContext): Promise<void> {
  try {
    const answer = await context.shellCall("folderDialog", { defaultPath: context.settings.newSheet.folder });
    const path = isRecord(answer) ? answer["path"] : answer;
    if (typeof path !== "string" || path === "") return;
    await context.apply({ newSheet: { location: "fixedFolder", folder: path } }, "sheet");
  } catch (error) {
    context.setError("sheet", errorText(error));
  }
}

function sheetChoices(context: SettingsContext): HTMLElement {
  const sheet = context.settings.newSheet;
  const option = (location: NewSheetLocation, labelKey: string, extra?: HTMLElement) =>
    buildElement(
      "div",
      { class: "tv-settings-radio-line" },
      buildElement(
        "label",
        { class: "tv-settings-radio" },
        buildElement("input", {
          type: "radio",
          name: "tv-settings-sheet",
          value: location,
          checked: sheet.location === location,
          on: { change: () => void context.apply({ newSheet: { location } }, "sheet") },
        }),
        buildElement("span", null, uiText(labelKey)),
      ),
      extra,
    );
  const folder = buildElement(
    "span",
    { class: "tv-settings-folder" },
    buildElement(
      "span",
      { class: "tv-settings-folder-path", title: sheet.folder ?? undefined },
      sheet.folder ?? uiText("settings.sections.documents"),
    ),
    settingsButton({ label: uiText("settings.sections.change"), onClick: () => void pickFolder(context) }),
  );
  return buildElement(
    "div",
    { class: "tv-settings-radios", role: "radiogroup", "aria-label": uiText("settings.sections.where_new_sheets_go") },
    option("ask", "settings.sections.ask_each_time"),
    option("currentFolder", "settings.sections.next_to_the_current_file"),
    option("fixedFolder", "settings.sections.in_one_folder", folder),
  );
}

function fileTypes(): HTMLElement[] {
  const head = ["settings.sections.files", "settings.sections.extensions", "settings.sections.opens_as"];
  return [
    buildElement(
      "table",
      { class: "tv-settings-table" },
      buildElement("thead", null, buildElement("tr", null, head.map((key) => buildElement("th", { scope: "col" }, uiText(key))))),
      buildElement(
        "tbody",
        null,
        FILE_TYPE_GROUPS.map((group) =>
          buildElement(
            "tr",
            null,
            buildElement("td", null, uiText(group.labelKey)),
            buildElement(
              "td",
              { class: "tv-settings-muted" },
              group.extensions.map((extension) => `.${extension}`).join(" "),
            ),
            buildElement("td", null, uiText(VIEW_MODE_LABELS[group.mode])),
          ),
        ),
      ),
    ),
    buildElement("p", { class: "tv-settings-group-help" }, uiText("settings.sections.change_the_view_of_one")),
  ];
}

function loadAppMenu(context: SettingsContext): void {
  context.local.appMenu = "loading";
  context.shellCall("appMenu", { action: "status" }).then(
    (answer) => {
      context.local.appMenu = appMenuOf(answer);
      context.rerender();
    },
    () => {
      context.local.appMenu = NO_APP_MENU;
      context.rerender();
    },
  );
}

async function changeAppMenu(context: SettingsContext, action: "add" | "remove"): Promise<void> {
  try {
    const answer = await context.shellCall("appMenu", { action });
    context.local.appMenu = { ...appMenuOf(answer), available: true };
    context.setError("app-menu", null);
    context.rerender();
  } catch (error) {
    context.setError("app-menu", errorText(error));
  }
}

function appMenuGroup(context: SettingsContext): HTMLElement | null {
  if (context.local.appMenu === undefined) loadAppMenu(context);
  const status = context.local.appMenu;
  if (status === undefined || status === "loading" || "error" in status || !status.available) return null;
  const help = !status.added
    ? uiText("settings.sections.this_appimage_is_not_in")
    : status.path !== null
      ? uiText("settings.sections.app_menu_added", { path: status.path })
      : uiText("settings.sections.app_menu_added_apps");
  return settingsGroup(
    { title: uiText("settings.sections.applications_menu") },
    settingsRow(context, {
      id: "app-menu",
      label: uiText("settings.sections.tessaravine_in_the_applications_menu"),
      help,
      control: status.added
        ? settingsButton({ label: uiText("settings.sections.remove"), onClick: () => void changeAppMenu(context, "remove") })
        : settingsButton({
            label: uiText("settings.sections.add"),
            primary: true,
            onClick: () => void changeAppMenu(context, "add"),
          }),
    }),
  );
}

export function filesSection(context: SettingsContext): HTMLElement[] {
  const groups = [
    settingsGroup(
      { title: uiText("settings.sections.new_sheets") },
      settingsRow(context, {
        id: "sheet",
        label: uiText("settings.sections.where_new_sheets_go"),
        help: uiText("settings.sections.a_new_sheet_is_a"),
        wide: true,
        control: sheetChoices(context),
      }),
    ),
    settingsGroup({ title: uiText("settings.sections.file_types"), id: "file-types" }, ...fileTypes()),
  ];
  const menu = context.host?.platform === "linux" ? appMenuGroup(context) : null;
  return menu ? [...groups, menu] : groups;
}
