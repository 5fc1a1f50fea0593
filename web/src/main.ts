// The page's entry: it only starts the page.
import "./style.css";
import { startPage } from "./shell/start_page";

startPage();
