import { createRoot } from "react-dom/client";
import "./theme.css";

const root = document.getElementById("root");
if (root) createRoot(root).render(<div>Orvane TV {__APP_VERSION__}</div>);
