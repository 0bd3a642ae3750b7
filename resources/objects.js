// The page half of the native bridge: calls go to the "allMessages" handler; answers come
// back as __bridge.callBackWithID(id, payload) and ids are forgotten through
// __bridge.removeCallBackWithID(id). Typed declarations: sdk/zeb-bridge.d.ts.
(function () {
  // The native handler lives in a script world of its own, reached through a relay there that
  // serves only this program's own documents; this stand-in hands each message to it. When this
  // world has WebKit's own `webkit` object already (a handler of another name registered for
  // it), that object stays and the bridge posts through the stand-in all the same.
  var handlers = window.webkit && window.webkit.messageHandlers;
  var allMessages = handlers && handlers.allMessages;
  if (!allMessages) {
    allMessages = Object.freeze({
      postMessage: function (message) {
        var detail = JSON.stringify(message === undefined ? null : message);
        window.dispatchEvent(new CustomEvent("zeb-bridge-message", { detail: detail }));
      },
    });
    if (!window.webkit) {
      Object.defineProperty(window, "webkit", {
        value: Object.freeze({ messageHandlers: Object.freeze({ allMessages: allMessages }) }),
      });
    }
  }
  if (window.__bridge) {
    return;
  }
  var callbacks = {};
  // Per pending call: the function that settles its promise with undefined once the program has
  // removed all of the call's ids without answering.
  var pendingByCallbackId = {};
  var nextId = 1;

  function register(callback) {
    var id = "cb" + nextId++;
    callbacks[id] = callback;
    return id;
  }

  // A failure answer as an Error: the numeric code (or a record's code), the call's name and
  // the payload as sent.
  function callError(name, payload) {
    var code = payload !== null && typeof payload === "object" ? payload.code : payload;
    var detail = payload !== null && typeof payload === "object" && payload.message ? ": " + payload.message : "";
    var error = new Error(name + " failed with " + code + detail);
    error.code = code;
    error.functionName = name;
    error.payload = payload;
    return error;
  }

  var bridge = {
    callBackWithID: function (id, payload) {
      var callback = callbacks[id];
      if (callback) {
        callback(payload);
      }
    },
    removeCallBackWithID: function (id) {
      delete callbacks[id];
      var pending = pendingByCallbackId[id];
      if (pending) {
        delete pendingByCallbackId[id];
        pending(id);
      }
    },
    hasCallback: function (id) {
      return Object.prototype.hasOwnProperty.call(callbacks, id);
    },
    // Posts a call message as it stands.
    post: function (message) {
      allMessages.postMessage(message);
    },
    // Calls objectName.functionName with the value as JSON parameters (none when undefined).
    // The promise resolves with the first success answer, rejects with an Error carrying the
    // code and the function's name on the first failure answer, and resolves with undefined
    // when the program removes the call's ids without answering. options.onExtra receives
    // every additional answer, options.onAnswer every success answer.
    call: function (name, value, options) {
      options = options || {};
      return new Promise(function (resolve, reject) {
        var settled = false;
        function settle(action, argument) {
          if (!settled) {
            settled = true;
            action(argument);
          }
        }
        var message = {
          name: name,
          success: register(function (payload) {
            settle(resolve, payload);
            if (options.onAnswer) {
              options.onAnswer(payload);
            }
          }),
          failure: register(function (payload) {
            settle(reject, callError(name, payload));
          }),
        };
        if (value !== undefined) {
          message.parameters = JSON.stringify(value);
        }
        if (options.onExtra) {
          message.extraCallback = register(options.onExtra);
        }
        var ids = [message.success, message.failure, message.extraCallback].filter(Boolean);
        var remaining = ids.length;
        ids.forEach(function (id) {
          pendingByCallbackId[id] = function () {
            remaining -= 1;
            if (remaining === 0) {
              settle(resolve, undefined);
            }
          };
        });
        bridge.post(message);
      });
    },
  };
  window.__bridge = bridge;

  window._osx = {
    notifications: {
      postNotification: function (name) {
        bridge.call("notifications.postNotification", name);
      },
    },
  };
})();
