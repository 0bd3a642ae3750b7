// Lists every bridge function from the description (bridge-api.json, put next to this page by
// `make playground`), calls the chosen one with editable JSON parameters and logs answers,
// extra-callback messages and failures as they arrive.
(function () {
  var list = document.getElementById("functions");
  var paramsField = document.getElementById("params");
  var callButton = document.getElementById("call");
  var log = document.getElementById("log");
  var selected = null;

  function line(kind, text) {
    var entry = document.createElement("div");
    entry.className = kind;
    entry.textContent = new Date().toLocaleTimeString() + "  " + text;
    log.appendChild(entry);
    log.scrollTop = log.scrollHeight;
  }

  function show(value) {
    return value === undefined ? "(no value)" : JSON.stringify(value);
  }

  function choose(objectName, fn, button) {
    selected = { name: objectName + "." + fn.name, fn: fn };
    Array.prototype.forEach.call(list.querySelectorAll("button"), function (b) { b.classList.remove("selected"); });
    button.classList.add("selected");
    document.getElementById("title").textContent = selected.name;
    document.getElementById("summary").textContent = fn.summary;
    document.getElementById("errors").textContent = fn.errors.length ?
      "Fails with " + fn.errors.map(function (e) { return e.code + " " + e.name + " (" + e.when + ")"; }).join("; ") : "Never fails.";
    paramsField.value = fn.params === null ? "" : JSON.stringify(fn.example === undefined ? null : fn.example, null, 2);
    paramsField.disabled = fn.params === null;
    callButton.disabled = false;
  }

  function call() {
    var text = paramsField.value.trim();
    var value;
    document.getElementById("parseError").textContent = "";
    if (text) {
      try {
        value = JSON.parse(text);
      } catch (error) {
        document.getElementById("parseError").textContent = "Not JSON: " + error.message;
        return;
      }
    }
    var name = selected.name;
    var answers = 0;
    line("settled", "→ " + name + (value === undefined ? "" : " " + JSON.stringify(value)));
    __bridge.call(name, value, {
      onExtra: function (message) { line("message", "  message " + name + ": " + show(message)); },
      onAnswer: function (answer) { answers += 1; line("answer", "  answer " + name + ": " + show(answer)); },
    }).then(function (answer) {
      if (answers === 0) {
        line("settled", "  " + name + " ended without an answer" + (answer === undefined ? "" : ": " + show(answer)));
      }
    }, function (error) {
      line("failure", "  failure " + name + ": " + show(error.payload) + " — " + error.message);
    });
  }

  function build(api) {
    api.objects.forEach(function (object) {
      var heading = document.createElement("h2");
      heading.textContent = object.name;
      heading.title = object.summary;
      list.appendChild(heading);
      object.functions.forEach(function (fn) {
        var button = document.createElement("button");
        button.textContent = fn.name;
        button.title = fn.summary;
        button.addEventListener("click", function () { choose(object.name, fn, button); });
        list.appendChild(button);
      });
    });
    var values = api.values.map(function (v) { return v.name + " = " + JSON.stringify(__bridge[v.name]); });
    line("settled", "Injected values: " + values.join(", "));
  }

  callButton.addEventListener("click", call);
  document.getElementById("clear").addEventListener("click", function () { log.textContent = ""; });
  fetch("bridge-api.json").then(function (response) { return response.json(); }).then(build, function (error) {
    line("failure", "The description bridge-api.json is missing: start the playground with `make playground`. " + error);
  }).then(function () {
    // Ready once the list is drawn: the program builds its menu bar then.
    requestAnimationFrame(function () { __bridge.call("general.webViewDidInit"); });
  });
})();
