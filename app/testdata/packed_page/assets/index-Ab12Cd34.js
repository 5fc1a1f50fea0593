import { greet } from "./dist-Ef56Gh78.js";
document.getElementById("app").textContent = greet("packed page");
