// A page of UI kit pieces for the browser tests; it is built only into their own output folder.
import { useState } from "react";
import { createRoot } from "react-dom/client";
import { toast } from "sonner";
import "../../shell/theme.css";
import { ActionMenu, AppToaster, Button, Dialog, DialogContent, DialogTitle, MarqueeText } from "../../ui/index.ts";

function MarqueeButton({ text }: { text: string }) {
  const [focused, setFocused] = useState(false);
  return (
    <button type="button" aria-label={text} className="w-[100px]" onFocus={() => setFocused(true)} onBlur={() => setFocused(false)}>
      <MarqueeText text={text} active={focused} />
    </button>
  );
}

function KitPage() {
  const [dialogOpen, setDialogOpen] = useState(false);
  const [menuOpen, setMenuOpen] = useState(false);
  const [status, setStatus] = useState("idle");
  const [actions, setActions] = useState<string[]>([]);
  return (
    <AppToaster>
      <main className="flex gap-4 p-8">
        <Button onClick={() => setDialogOpen(true)}>Open dialog</Button>
        <Button variant="tv" data-focus-key="menu-opener" onClick={() => setMenuOpen(true)}>
          Open menu
        </Button>
        <Button variant="secondary" onClick={() => toast("Saved")}>
          Toast
        </Button>
        <p data-testid="status">{status}</p>
        <p data-testid="actions">{actions.join(" ")}</p>
      </main>
      <section className="flex gap-4 p-8">
        <div data-program-cursor-visible="false">
          <button type="button" className="focusable" data-focus-key="guide-cell">
            Guide cell
          </button>
        </div>
        <input aria-label="Plain" className="border" />
        <input aria-label="Red" className="border border-red-500" />
        <span className="poster-title-marquee">A long programme title</span>
        <MarqueeButton text="A title far too long for its narrow strip" />
        <MarqueeButton text="Short" />
      </section>
      <Dialog open={dialogOpen} onOpenChange={setDialogOpen}>
        <DialogContent>
          <DialogTitle>Kit dialog</DialogTitle>
          <Button onClick={() => setStatus("first pressed")}>First</Button>
          <Button onClick={() => setStatus("second pressed")}>Second</Button>
        </DialogContent>
      </Dialog>
      <ActionMenu
        title="Kit menu"
        open={menuOpen}
        mode="dpad"
        source="remote"
        items={[
          { id: "play", label: "Play" },
          { id: "remove", label: "Remove", tone: "danger", feedback: "dim-on-press" },
        ]}
        onAction={(id) => setActions((done) => [...done, id])}
        onOpenChange={setMenuOpen}
        restoreFocusKey="menu-opener"
      />
    </AppToaster>
  );
}

const root = document.getElementById("root");
if (root) createRoot(root).render(<KitPage />);
