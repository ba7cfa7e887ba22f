import { act, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { describe, expect, it, vi } from "vitest";
import { BroadcastOverlay, type OverlayMenu } from "./BroadcastOverlay.tsx";
import { LiveControlsStore } from "./liveControlsStore.ts";

function setUp(answer: () => Promise<boolean>) {
  const store = new LiveControlsStore({ selectAudioTrack: answer });
  store.transitionAttempt("a1");
  store.updateSnapshot({
    attemptId: "a1",
    audioTracks: [
      { id: "audio:1", label: "English", selected: true },
      { id: "audio:2", label: "French", selected: false },
    ],
    textTracks: [],
    selectedAudioTrackId: "audio:1",
    selectedTextTrackId: null,
    capabilities: { audioTracks: true, textTracks: false, pictureInPicture: false },
  });
  function Host() {
    const [menu, setMenu] = useState<OverlayMenu>("audio");
    return (
      <BroadcastOverlay
        channel={{ id: "stream_1", name: "One" }}
        isFavorite={false}
        history={[]}
        onHistorySelect={() => {}}
        onClearHistory={() => {}}
        controls={store.getSnapshot()}
        store={store}
        stats={{ bitrateKbps: 4200, resolution: "1920×1080" }}
        visible
        menu={menu}
        onMenuChange={setMenu}
        onShow={() => {}}
        onHide={() => {}}
        onMenuBack={() => setMenu(menu === "main" ? "main" : menu === "tools" ? "main" : "tools")}
        onGuide={() => {}}
      />
    );
  }
  render(<Host />);
}

const checked = () => screen.getAllByRole("menuitemradio").find((b) => b.getAttribute("aria-checked") === "true")?.textContent;

describe("BroadcastOverlay track choice", () => {
  it("moves the check mark when the store confirms the choice", async () => {
    setUp(async () => true);
    await act(async () => fireEvent.click(screen.getByRole("menuitemradio", { name: /French/ })));
    expect(checked()).toBe("French");
    expect(screen.getByText("4,200 kbps")).toBeTruthy();
  });

  it("leaves the check mark where it was when the menu closed before the answer", async () => {
    let resolve!: (ok: boolean) => void;
    const answer = vi.fn(() => new Promise<boolean>((r) => (resolve = r)));
    setUp(answer);
    fireEvent.click(screen.getByRole("menuitemradio", { name: /French/ }));
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    await act(async () => resolve(true));
    fireEvent.click(screen.getByRole("menuitem", { name: /Audio/ }));
    expect(checked()).toBe("English");
  });
});
