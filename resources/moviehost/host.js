// Starts the movie host on the page's stage. A file of its own, as the
// page's Content-Security-Policy runs no inline script.
"use strict";

brindlewickHost.start(document.getElementById("stage"));
