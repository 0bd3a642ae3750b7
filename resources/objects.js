// The page half of the native bridge: calls go to the "allMessages" handler; answers come
// back as __bridge.callBackWithID(id, payload) and ids are forgotten through
// __bridge.removeCallBackWithID(id).
(function () {
  // The native handler lives in a script world of its own, reached through a relay there that
  // serves only this program's own documents; this stand-in hands each message to it.
  if (!(window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.allMessages)) {
    var relay = {
      postMessage: function (message) {
        var detail = JSON.stringify(message === undefined ? null : message);
        window.dispatchEvent(new CustomEvent("zeb-bridge-message", { detail: detail }));
      },
    };
    Object.defineProperty(window, "webkit", {
      value: Object.freeze({ messageHandlers: Object.freeze({ allMessages: Object.freeze(relay) }) }),
    });
  }
  if (window.__bridge) {
    return;
  }
  var callbacks = {};
  var nextId = 1;

  function register(callback) {
    var id = "cb" + nextId++;
    callbacks[id] = callback;
    return id;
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
    },
    hasCallback: function (id) {
      return Object.prototype.hasOwnProperty.call(callbacks, id);
    },
    // Posts a call message as it stands.
    post: function (message) {
      window.webkit.messageHandlers.allMessages.postMessage(message);
    },
    // Calls objectName.functionName with the value as JSON parameters (none when undefined).
    // The promise settles with the first success or failure answer; options.onExtra receives
    // every additional answer.
    call: function (name, value, options) {
      options = options || {};
      return new Promise(function (resolve, reject) {
        var message = {
          name: name,
          success: register(resolve),
          failure: register(reject),
        };
        if (value !== undefined) {
          message.parameters = JSON.stringify(value);
        }
        if (options.onExtra) {
          message.extraCallback = register(options.onExtra);
        }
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
