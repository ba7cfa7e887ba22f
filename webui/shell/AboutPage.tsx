import { useEffect, useState, type KeyboardEvent as ReactKeyboardEvent, type ReactNode } from "react";
import { LegalDocument } from "./about/AboutDocuments.tsx";
import { FAQ_CATEGORIES, faqQuestion } from "./about/faq.tsx";
import { elementByFocusKey } from "../ui/focusKeys.ts";
import { userAgentText } from "../native/platform.ts";
import { useSpatialFocusable } from "../ui/spatialNavigation.ts";
import { Button, joinClassNames } from "../ui/index.ts";
import { useUpdate } from "./useUpdate.ts";
import { APP_VERSION } from "../native/version.ts";

export interface AboutPageProps {
  accountLabel?: string;
  embedded?: boolean;
}

export function aboutPlatform(): string {
  const ua = userAgentText().toLowerCase();
  if (ua.includes("android")) return "Android TV";
  if (ua.includes("mac")) return "macOS";
  if (ua.includes("win")) return "Windows";
  if (ua.includes("linux")) return "Linux";
  return "Web";
}

interface SectionEntryProps {
  id: string;
  label: string;
  /** The list's one Tab stop: the entry the keyboard was on last. */
  tabStop: boolean;
  onFocus: () => void;
  active?: boolean;
  expanded?: boolean;
  depth?: number;
  group?: boolean;
  onSelect: () => void;
}

function SectionEntry({ id, label, tabStop, onFocus, active = false, expanded, depth = 0, group = false, onSelect }: SectionEntryProps) {
  const focusKey = `about-section:${id}`;
  const { ref } = useSpatialFocusable<object, HTMLButtonElement>({ focusKey });
  const marker = expanded === true ? "⌄" : expanded === false || active ? "›" : "";
  return (
    <button
      ref={ref}
      type="button"
      tabIndex={tabStop ? 0 : -1}
      data-focus-key={focusKey}
      data-about-section={id}
      onFocus={onFocus}
      aria-current={active ? "page" : undefined}
      aria-expanded={expanded}
      onClick={onSelect}
      className={joinClassNames(
        "focusable flex w-full items-center justify-between rounded-lg px-3 py-2 text-left text-sm text-zinc-300 hover:bg-white/5",
        depth === 1 && "pl-6",
        depth === 2 && "pl-10",
        group && "border border-white/10 bg-white/[0.03] font-semibold",
        active && "bg-blue-500/15 text-blue-200",
      )}
    >
      <span>{label}</span>
      <span aria-hidden="true">{marker}</span>
    </button>
  );
}

function AppInfo({ accountLabel }: { accountLabel?: string }) {
  const platform = aboutPlatform();
  const rows: [string, string][] = [
    ["Version", `${APP_VERSION} (${platform})`],
    ["Build", platform === "Web" ? "Web app" : "Native app"],
    ["Signed in as", accountLabel || "Not signed in"],
  ];
  return (
    <div className="flex max-w-2xl flex-col gap-6">
      <h1 className="m-0 text-3xl font-bold">Orvane TV</h1>
      <dl className="m-0 flex flex-col gap-3">
        {rows.map(([label, value]) => (
          <div key={label} className="flex gap-4">
            <dt className="w-32 text-zinc-500">{label}</dt>
            <dd className="m-0 text-zinc-200">{value}</dd>
          </div>
        ))}
      </dl>
      <UpdateCheckControl />
    </div>
  );
}

function UpdateCheckControl() {
  const { manualStatus, checkNow } = useUpdate();
  const checking = manualStatus === "checking";
  return (
    <div className="flex items-center gap-3">
      <Button variant="secondary" disabled={checking} onClick={() => void checkNow()}>
        {checking ? "Checking…" : "Check for updates"}
      </Button>
      {manualStatus === "up-to-date" && <span className="text-xs text-zinc-400">You're up to date</span>}
    </div>
  );
}

export function AboutPage({ accountLabel }: AboutPageProps) {
  const [section, setSection] = useState("app");
  const [faqOpen, setFaqOpen] = useState(false);
  const [openCategories, setOpenCategories] = useState<Set<string>>(() => new Set());
  const [keyboardEntry, setKeyboardEntry] = useState("app");
  const content = useSpatialFocusable<object, HTMLDivElement>({ focusKey: "about-content" });

  useEffect(() => {
    const frame = requestAnimationFrame(() => elementByFocusKey("about-section:app")?.focus({ preventScroll: true }));
    return () => cancelAnimationFrame(frame);
  }, []);

  useEffect(() => {
    content.ref.current?.scrollTo?.({ top: 0 });
  }, [section, content.ref]);

  const toggleCategory = (id: string) =>
    setOpenCategories((open) => {
      const next = new Set(open);
      if (next.has(id)) next.delete(id);
      else next.add(id);
      return next;
    });

  // The list is one Tab stop; the arrows move within it (Enter and Space press an entry).
  const visibleIds = [
    "app",
    "faq",
    ...(faqOpen
      ? FAQ_CATEGORIES.flatMap((c) => [`faq-category:${c.id}`, ...(openCategories.has(c.id) ? c.questions.map((q) => `faq-question:${q.id}`) : [])])
      : []),
    "privacy",
    "terms",
  ];
  const shownTabStop = visibleIds.includes(keyboardEntry) ? keyboardEntry : "app";
  const entryProps = (id: string) => ({ id, tabStop: id === shownTabStop, onFocus: () => setKeyboardEntry(id) });
  const onListKey = (event: ReactKeyboardEvent<HTMLElement>) => {
    const step = { ArrowDown: 1, ArrowUp: -1 }[event.key];
    if (step === undefined) return;
    const buttons = [...event.currentTarget.querySelectorAll<HTMLButtonElement>("button[data-about-section]")];
    const at = buttons.indexOf(document.activeElement as HTMLButtonElement);
    event.preventDefault();
    buttons[Math.max(0, Math.min(buttons.length - 1, at + step))]?.focus();
  };
  const entries: ReactNode[] = [
    <SectionEntry key="app" {...entryProps("app")} label="App Info" active={section === "app"} onSelect={() => setSection("app")} />,
    <SectionEntry
      key="faq"
      {...entryProps("faq")}
      label="FAQ"
      expanded={faqOpen}
      onSelect={() => {
        if (faqOpen) setSection("app");
        setFaqOpen(!faqOpen);
      }}
    />,
  ];
  if (faqOpen) {
    for (const category of FAQ_CATEGORIES) {
      const open = openCategories.has(category.id);
      entries.push(
        <SectionEntry
          key={category.id}
          {...entryProps(`faq-category:${category.id}`)}
          label={category.label}
          depth={1}
          group
          expanded={open}
          onSelect={() => toggleCategory(category.id)}
        />,
      );
      if (!open) continue;
      for (const q of category.questions) {
        entries.push(
          <SectionEntry
            key={q.id}
            {...entryProps(`faq-question:${q.id}`)}
            label={q.label}
            depth={2}
            active={section === q.id}
            onSelect={() => setSection(q.id)}
          />,
        );
      }
    }
  }
  entries.push(
    <SectionEntry key="privacy" {...entryProps("privacy")} label="Privacy Policy" active={section === "privacy"} onSelect={() => setSection("privacy")} />,
    <SectionEntry key="terms" {...entryProps("terms")} label="Terms of Service" active={section === "terms"} onSelect={() => setSection("terms")} />,
  );

  let shown: ReactNode;
  if (section === "app") shown = <AppInfo accountLabel={accountLabel} />;
  else if (section === "privacy" || section === "terms") shown = <LegalDocument document={section} />;
  else shown = faqQuestion(section)?.answer;

  return (
    <div className="flex h-full w-full flex-col bg-[#0a0e1a] text-white md:flex-row">
      <nav
        aria-label="About sections"
        onKeyDown={onListKey}
        className="flex shrink-0 flex-col gap-1 overflow-y-auto border-b border-white/10 p-3 md:w-64 md:border-r md:border-b-0"
      >
        {entries}
      </nav>
      <div
        ref={content.ref}
        data-focus-key="about-content"
        tabIndex={-1}
        className="min-h-0 flex-1 overflow-y-auto p-8 outline-none"
      >
        {shown}
      </div>
    </div>
  );
}
