// Files dragged in from outside belong to the host, not to the page: drag events that carry
// files stop here, before any listener of the page, and the engine neither hands the files
// to the page nor opens them in the view. Drags within the page (text, elements) carry no
// files and pass untouched. For engines where the host cannot switch external drops off
// itself; runs in every frame, so a frame cannot be the way in.
(() => {
  "use strict";
  const carriesFiles = (event) => {
    const types = event.dataTransfer ? event.dataTransfer.types : null;
    if (!types) return false;
    for (let i = 0; i < types.length; i++) {
      if (types[i] === "Files") return true;
    }
    return false;
  };
  for (const type of ["dragenter", "dragover", "dragleave", "drop"]) {
    window.addEventListener(type, (event) => {
      if (!carriesFiles(event)) return;
      event.stopImmediatePropagation();
      event.preventDefault();
      if (type !== "drop" && type !== "dragleave") event.dataTransfer.dropEffect = "none";
    }, true);
  }
})();
