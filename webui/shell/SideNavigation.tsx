import { Icon, LogoMark, joinClassNames } from "../ui/index.ts";
import { SIDE_NAV_ITEMS } from "../media/guideModel.ts";

// The app's main navigation in the sidebar: wide with labels, the product name and the signed-in
// account, or narrow as a column of icons with About and Logout at its foot.

export const PRODUCT_NAME = "Orvane TV";

type NavItem = (typeof SIDE_NAV_ITEMS)[number];

export interface SideNavigationProps {
  wide: boolean;
  currentPage: string;
  accountLabel?: string;
  onNavItemClick(item: NavItem): void;
  onLogout?: () => unknown;
}

export function SideNavigation({ wide, currentPage, accountLabel, onNavItemClick, onLogout }: SideNavigationProps) {
  const activeNav = currentPage === "epg" ? "tv" : currentPage === "series" ? "shows" : currentPage;
  const navButton = (item: NavItem) => (
    <button
      key={item.id}
      type="button"
      data-focus-key={`sidebar:${item.id === "tv" ? "nav-epg" : `nav-${item.id}`}`}
      aria-label={wide ? undefined : item.label}
      aria-current={activeNav === item.id ? "page" : undefined}
      className={joinClassNames(
        "focusable flex items-center gap-3 rounded-md px-3 py-2 text-sm",
        activeNav === item.id ? "bg-blue-600/20 text-blue-400" : "text-zinc-300 hover:bg-white/5",
      )}
      onClick={() => onNavItemClick(item)}
    >
      <Icon name={item.icon} className="h-4 w-4 shrink-0" aria-hidden="true" />
      {wide ? item.label : null}
    </button>
  );

  if (wide)
    return (
      <nav aria-label="Main" className="flex w-[180px] shrink-0 flex-col gap-1 border-r border-[#1a2040] p-3">
        <div className="mb-3 flex items-center gap-2">
          <LogoMark size="sm" />
          <span className="text-sm font-semibold">{PRODUCT_NAME}</span>
        </div>
        {SIDE_NAV_ITEMS.map(navButton)}
        {onLogout ? (
          <button type="button" className="focusable mt-2 rounded-md px-3 py-2 text-left text-sm text-red-400 hover:bg-white/5" onClick={() => void onLogout()}>
            Logout
          </button>
        ) : null}
        <div className="mt-auto rounded-md bg-white/5 p-2 text-xs text-zinc-400">
          <p>Signed in as</p>
          <p className="truncate text-zinc-200">{accountLabel}</p>
        </div>
      </nav>
    );
  return (
    <nav aria-label="Main" className="flex w-[52px] shrink-0 flex-col items-center gap-1 border-r border-[#1a2040] py-3">
      <LogoMark size="sm" />
      {SIDE_NAV_ITEMS.filter((item) => item.id !== "about").map(navButton)}
      {onLogout ? (
        <div className="mt-auto flex flex-col gap-1">
          {navButton(SIDE_NAV_ITEMS.find((item) => item.id === "about")!)}
          <button type="button" aria-label="Logout" className="focusable rounded-md p-2 text-red-400" onClick={() => void onLogout()}>
            <Icon name="logout" className="h-4 w-4" aria-hidden="true" />
          </button>
        </div>
      ) : null}
    </nav>
  );
}
