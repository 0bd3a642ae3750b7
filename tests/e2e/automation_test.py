#!/usr/bin/env python3
"""The real program driven by WebKitWebDriver through Selenium, as an editor author tests a page:
a session on the main web view reaches the real bridge, local server and injected values; without
--automation no session starts. Run with Debian's python3 (python3-selenium), under a session bus:
  automation_test.py PROGRAM RESOURCES FIXTURE_PAGE"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

from selenium import webdriver
from selenium.common.exceptions import SessionNotCreatedException
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait
from selenium.webdriver.webkitgtk.service import Service

PROGRAM, RESOURCES, FIXTURE = sys.argv[1:4]
failures = []


def expect(label, condition, detail=""):
    if not condition:
        failures.append(f"{label}: {detail}")


def start_display():
    read_end, write_end = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x900x24", "-nolisten", "tcp",
                               "-noreset"], pass_fds=(write_end,), stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as pipe:
        number = pipe.readline().strip()
    if not number:
        sys.exit("Xvfb did not start")
    return server, ":" + number


class Session:
    """A WebKitWebDriver of its own and a session with the program; both end on leaving."""

    def __init__(self, resources, log, arguments):
        options = webdriver.WebKitGTKOptions()
        options.binary_location = PROGRAM
        for argument in arguments + ["--resources", resources]:
            options.add_argument(argument)
        # Sessions report the program's name, not the default client's browser.
        options.set_capability("browserName", "zeb-desktop")
        self.service = Service("WebKitWebDriver", log_path=log)
        self.service.start()
        try:
            self.driver = webdriver.Remote(command_executor=self.service.service_url, options=options)
        except Exception:
            self.service.stop()
            raise

    def __enter__(self):
        return self.driver

    def __exit__(self, *_):
        try:
            self.driver.quit()
        finally:
            self.service.stop()


def read(path):
    with open(path, encoding="utf-8", errors="replace") as file:
        return file.read()


def remove_tree(path):
    """Removes the profile once the program's web processes, which end a moment after the
    driver quits and may still write their caches, have let go of it."""
    for _ in range(50):
        try:
            shutil.rmtree(path)
            return
        except FileNotFoundError:
            return
        except OSError:
            time.sleep(0.1)
    shutil.rmtree(path, ignore_errors=True)


# Not a TemporaryDirectory: its removal fails while a web process still writes into it.
root = tempfile.mkdtemp()
try:
    display, name = start_display()
    try:
        for variable, value in {"DISPLAY": name, "NO_AT_BRIDGE": "1", "ZEB_LOG_LEVEL": "info",
                                "XDG_CONFIG_HOME": root + "/config", "XDG_DATA_HOME": root + "/data",
                                "XDG_CACHE_HOME": root + "/cache", "XDG_STATE_HOME": root + "/state"}.items():
            os.environ[variable] = value
        resources = os.path.join(root, "resources")
        shutil.copytree(RESOURCES, resources)
        shutil.copy(FIXTURE, os.path.join(resources, "sync", "webapp", "index.html"))
        with open(os.path.join(resources, "info.json"), encoding="utf-8") as file:
            version = json.load(file)["CFBundleShortVersionString"]

        # The program inherits the driver's output: its log lines land in the driver's log.
        log = os.path.join(root, "driver.log")
        with Session(resources, log, ["--automation"]) as driver:
            url = driver.current_url
            expect("the session drives the start page of the local server",
                   re.fullmatch(r"http://localhost:\d+/_webapp/index\.html", url), url)
            expect("the injected values are there", driver.execute_script("return __bridge.shortVersion") == version)
            logged = driver.execute_async_script(
                "const done = arguments[arguments.length - 1];"
                "__bridge.call('general.log', 'hello from automation').then(() => done('settled'), (e) => done(e.code));")
            expect("a bridge call settles", logged == "settled", logged)
            debugging = driver.execute_async_script(
                "const done = arguments[arguments.length - 1];"
                "__bridge.call('general.isInDebugMode').then(done, (e) => done('failed ' + e.code));")
            expect("the bridge answers", isinstance(debugging, bool), debugging)
            driver.find_element(By.ID, "ask").click()
            answer = WebDriverWait(driver, 20).until(lambda d: d.find_element(By.ID, "answer").text)
            expect("a click reaches the page, which asks the program", answer == f"debug {str(debugging).lower()}",
                   answer)
        output = read(log)
        expect("the page's log call reached the program", "Log: hello from automation" in output, output[-3000:])
        expect("the program said automation is on", "Automation is allowed" in output, output[-3000:])

        # Off by default: the same program without the option refuses the session.
        refused_log = os.path.join(root, "refused.log")
        try:
            with Session(resources, refused_log, []):
                pass
            expect("without --automation no session starts", False)
        except SessionNotCreatedException:
            pass
        expect("the refused program left no session behind", "An automation session drives" not in read(refused_log))
    finally:
        display.kill()
        display.wait()
finally:
    remove_tree(root)

for failure in failures:
    print("FAILED:", failure)
sys.exit(1 if failures else 0)
