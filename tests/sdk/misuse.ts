/// <reference path="../../sdk/zeb-bridge.d.ts" />
// Calls the declarations must refuse: each line below has to be a type error.

async function misuse(): Promise<void> {
  // @ts-expect-error an unknown function
  __bridge.call("general.noSuchFunction");
  // @ts-expect-error a required key is missing
  __bridge.call("general.showNotification", { message: "Saved", duration: 2 });
  // @ts-expect-error a value outside the enum
  __bridge.call("general.showNotification", { message: "Saved", duration: 2, type: "popup" });
  // @ts-expect-error a number where the function takes text
  __bridge.call("file.readText", 42);
  // @ts-expect-error the answer is a boolean, not text
  const answer: string = await __bridge.call("general.isInDebugMode");
  // @ts-expect-error progress messages are records
  __bridge.call("update.updateMissingFiles", "http://x/", { onExtra: (message: string) => message });
  // @ts-expect-error injected values are read-only
  __bridge.locale = "de_DE";
  console.log(answer);
}

misuse();
