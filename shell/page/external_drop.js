// Files dragged in from outside belong to the host, not to the page: drag events that carry
// files stop here, before any listener of the page, and the engine neither hands the files
// to the page nor opens them in the view. Drags within the page (text, elements) carry no
// files and pass untouched. Only for a runtime where the host cannot switch external drops
// off itself; runs in every frame, so a frame cannot be the way in.
//
// Every method and getter used is captured now: a page that later replaces
// Event.prototype.stopImmediatePropagation or the types getter of DataTransfer changes
// nothing here.
(() => {
  "use strict";
  const FunctionPrototype = Function.prototype;
  const uncurry = FunctionPrototype.bind.bind(FunctionPrototype.call);
  const getOwnPropertyDescriptor = Object.getOwnPropertyDescriptor;
  const accessor = (prototype, name, kind) => {
    const descriptor = getOwnPropertyDescriptor(prototype, name);
    return uncurry(descriptor[kind]);
  };
  const dataTransferOf = accessor(DragEvent.prototype, "dataTransfer", "get");
  const typesOf = accessor(DataTransfer.prototype, "types", "get");
  const setDropEffect = accessor(DataTransfer.prototype, "dropEffect", "set");
  const stopImmediatePropagation = uncurry(Event.prototype.stopImmediatePropagation);
  const preventDefault = uncurry(Event.prototype.preventDefault);
  const addEventListener = uncurry(EventTarget.prototype.addEventListener);
  const eventType = accessor(Event.prototype, "type", "get");
  const target = window;

  const carriesFiles = (event) => {
    let types;
    try {
      const data = dataTransferOf(event);
      if (data === null) return false;
      types = typesOf(data);
    } catch {
      return false;  // not a drag event: it carries no files
    }
    // A frozen array the engine made; its length and elements are its own.
    for (let i = 0; i < types.length; i++) {
      if (types[i] === "Files") return true;
    }
    return false;
  };
  const guard = (event) => {
    if (!carriesFiles(event)) return;
    stopImmediatePropagation(event);
    preventDefault(event);
    const type = eventType(event);
    if (type === "dragenter" || type === "dragover") {
      const data = dataTransferOf(event);
      if (data !== null) setDropEffect(data, "none");
    }
  };
  for (const type of ["dragenter", "dragover", "dragleave", "drop"]) {
    addEventListener(target, type, guard, true);
  }
})();
