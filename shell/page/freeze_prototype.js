// Freezes the base object prototype before the page's own scripts run, so no script can
// add or change what every object inherits.
//
// A plain freeze breaks ordinary code: assigning `o.toString = f` or
// `Foo.prototype.constructor = Foo` finds the inherited, read-only property and fails (a
// TypeError in strict code), although it means to give `o` a property of its own. So each
// data property of the prototype first becomes an accessor: its getter returns the original
// value, and its setter gives the object assigned to an own data property, as the assignment
// would have without the freeze. On the prototype itself the setter throws.
//
// The setters run whenever the page assigns such a name, long after the page has been able to
// replace any global: they use only what is captured here, and their receiver is never
// trusted to be an ordinary object (a primitive, a proxy, a frozen object of the host's).
(() => {
  "use strict";
  const ObjectPrototype = Object.prototype;
  const { freeze, isFrozen } = Object;
  // hasOwn(object, name), bound now: a later Function.prototype.call changes nothing here.
  const hasOwn = Function.prototype.call.bind(ObjectPrototype.hasOwnProperty);
  const { defineProperty, getOwnPropertyDescriptor, ownKeys } = Reflect;
  const NativeString = String;
  const NativeTypeError = TypeError;

  if (isFrozen(ObjectPrototype)) return; // a second copy in the same document

  const tame = (name, value) => {
    const label = NativeString(name);
    const onPrototype = "Cannot assign to read only property '" + label + "' of Object.prototype";
    const onPrimitive = "Cannot assign to property '" + label + "' of a primitive value";
    const refused = "Cannot assign to property '" + label + "': the object is frozen, not extensible " +
      "or holds it read-only";
    // Methods with computed names: the engine names them "get toString" and "set toString".
    const accessors = {
      get [name]() {
        return value;
      },
      set [name](next) {
        const target = this;
        if (target === ObjectPrototype) throw new NativeTypeError(onPrototype);
        if (target === null || (typeof target !== "object" && typeof target !== "function")) {
          throw new NativeTypeError(onPrimitive);
        }
        // What an assignment does when it finds a writable data property up the chain: a
        // property of the target's own, or the new value in the target's own writable data
        // property. Anything else is refused, as a strict assignment would be.
        // The descriptors inherit from Object.prototype, which holds none of the fields a
        // descriptor is read for by then; an engine makes such literals faster than ones
        // without a prototype.
        const own = hasOwn(target, name) ? getOwnPropertyDescriptor(target, name) : undefined;
        let done;
        if (own === undefined) {
          done = defineProperty(target, name, { value: next, writable: true, enumerable: true, configurable: true });
        } else if (hasOwn(own, "value") && own.writable) {
          done = defineProperty(target, name, { value: next });
        } else {
          done = false;
        }
        if (!done) throw new NativeTypeError(refused);
      },
    };
    const pair = getOwnPropertyDescriptor(accessors, name);
    freeze(pair.get);
    freeze(pair.set);
    return pair;
  };

  try {
    const names = ownKeys(ObjectPrototype);
    for (let i = 0; i < names.length; i++) {
      const name = names[i];
      const descriptor = getOwnPropertyDescriptor(ObjectPrototype, name);
      // Accessors (__proto__) stay as they are; a read-only value is refused anyway.
      if (!hasOwn(descriptor, "value") || !descriptor.writable || !descriptor.configurable) continue;
      const { get, set } = tame(name, descriptor.value);
      defineProperty(ObjectPrototype, name,
        { __proto__: null, get, set, enumerable: descriptor.enumerable, configurable: true });
    }
  } finally {
    freeze(ObjectPrototype);
  }
})();
