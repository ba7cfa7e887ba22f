// The films' player for the browser tests, opened by a button so that the press lets it start
// with sound; built only into their own output folder. ?src= names the title, &resume= its
// stored position; what the player reports is kept on window.filmProgress.
import { useState } from "react";
import { createRoot } from "react-dom/client";
import { VideoPlayer } from "../../vod/VideoPlayer.tsx";

const progress: { position: number; duration?: number; completed?: boolean }[] = [];
Object.assign(window, { filmProgress: progress });

function FilmPage() {
  const params = new URLSearchParams(location.search);
  const [open, setOpen] = useState(false);
  if (!open) {
    return (
      <button type="button" onClick={() => setOpen(true)}>
        Play film
      </button>
    );
  }
  return (
    <VideoPlayer
      src={params.get("src") ?? ""}
      testId="film-player"
      mediaType="Movie"
      title="Test Pattern"
      resumePosition={Number(params.get("resume") ?? 0)}
      onProgress={(position, duration, completed) => progress.push({ position, duration, completed })}
      onClose={() => setOpen(false)}
    />
  );
}

createRoot(document.getElementById("root")!).render(<FilmPage />);
