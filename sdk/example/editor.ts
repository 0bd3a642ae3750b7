// An editor page's first calls, typed by the bridge declarations. Compile it with
//   tsc --strict --target es2017 --lib es2017,dom sdk/zeb-bridge.d.ts sdk/example/editor.ts
// or, in a project that installed the zeb-desktop-bridge package, with "types":
// ["zeb-desktop-bridge"] in the compiler options of its tsconfig.json.

async function start(): Promise<void> {
  // Injected values are read synchronously.
  const version: string = __bridge.shortVersion;
  const connection: "WIFI" | "CELL" | "UNKNOWN" | "NONE" = __bridge.connectionType;
  await __bridge.call("general.log", `editor ${version} starts, network ${connection}`);

  // Answers are typed per function.
  const debugging: boolean = await __bridge.call("general.isInDebugMode");
  const fonts = await __bridge.call("text.getFonts");
  const families = fonts.map((font) => font.displayNames.c);
  const image = await __bridge.call("text.renderHTML", {
    html: "<p>Summer</p>", width: 80, height: 20, dpi: 300, forceCenter: false,
  });
  document.title = `${families.length} fonts, ${image.width}×${image.height} px${debugging ? " (debug)" : ""}`;

  // Failures reject with the code and the function's name.
  try {
    await __bridge.call("file.readText", "notes/draft.txt");
  } catch (error) {
    const failure = error as ZebBridge.CallError<ZebBridge.file.ReadTextCode>;
    if (failure.code === ZebBridge.FileStorageError.fileNotFound) {
      await __bridge.call("file.writeText", { text: "", path: "notes/draft.txt", protected: false });
    }
  }

  // Extra-callback messages: progress of an update.
  await __bridge.call("update.updateMissingFiles", "http://127.0.0.1:8080/missing.zip", {
    onExtra: (progress) => console.log(progress.step === 0 ? "downloading" : "installing", progress.progress),
  });

  // Repeated answers: a notification observed by name.
  const observed: ZebBridge.NotificationName = "ZEConnectionTypeDidChange";
  __bridge.call("notifications.registerCallback", observed, {
    onAnswer: (name) => console.log(name, __bridge.isNetworkReachable),
  });

  // Close requests arrive as messages; the page decides when to quit.
  const handler = await __bridge.call("general.addCloseRequestHandler", undefined, {
    onExtra: () => void __bridge.call("general.closeApplication"),
  });
  console.log("close handler", handler);
  __bridge.call("general.webViewDidInit");
}

start();
