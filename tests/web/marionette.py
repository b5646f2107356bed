"""Just enough of Firefox's Marionette protocol to drive the page in headless Firefox.

Debian packages Firefox but not geckodriver, so the browser test talks to Firefox's own
remote protocol: length-prefixed JSON over a loopback socket, [0, id, command, params]
out and [1, id, error, result] back.
"""
import json
import socket
import subprocess
import tempfile
import time
from pathlib import Path

ELEMENT = "element-6066-11e4-a52e-4f735466cecf"

PREFS = {
    "marionette.port": 0,  # any free port, written to MarionetteActivePort in the profile
    "browser.shell.checkDefaultBrowser": False,
    "browser.startup.homepage_override.mstone": "ignore",
    "browser.startup.page": 0,
    "datareporting.policy.dataSubmissionEnabled": False,
    "toolkit.telemetry.reportingpolicy.firstRun": False,
    "app.update.disabledForTesting": True,
    "browser.aboutwelcome.enabled": False,
    "network.captive-portal-service.enabled": False,
    "network.connectivity-service.enabled": False,
    "browser.safebrowsing.update.enabled": False,
    "extensions.update.enabled": False,
    "remote.prefs.recommended": True,
}


class Firefox:
    def __init__(self, binary="/usr/bin/firefox-esr", width=1400, height=900):
        self.profile = tempfile.TemporaryDirectory(prefix="abic-web-firefox-")
        profile = Path(self.profile.name)
        (profile / "user.js").write_text("".join(
            f"user_pref({json.dumps(k)}, {json.dumps(v)});\n" for k, v in PREFS.items()))
        self.process = subprocess.Popen(
            [binary, "--headless", "--marionette", "--no-remote", "--profile", str(profile),
             f"--window-size={width},{height}", "about:blank"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        port_file = profile / "MarionetteActivePort"
        end = time.time() + 60
        while not port_file.exists() or not port_file.read_text().strip():
            if time.time() > end or self.process.poll() is not None:
                self.close()
                raise RuntimeError("Firefox did not start Marionette")
            time.sleep(0.1)
        self.socket = socket.create_connection(("127.0.0.1", int(port_file.read_text())), timeout=120)
        self.buffer = b""
        self.next_id = 0
        self._read()  # the server's greeting
        self.command("WebDriver:NewSession", {"capabilities": {"alwaysMatch": {"acceptInsecureCerts": True}}})

    def _read(self):
        while b":" not in self.buffer:
            self.buffer += self._recv()
        length, _, rest = self.buffer.partition(b":")
        while len(rest) < int(length):
            rest += self._recv()
        message, self.buffer = rest[:int(length)], rest[int(length):]
        return json.loads(message)

    def _recv(self):
        data = self.socket.recv(1 << 20)
        if not data:
            raise RuntimeError("Firefox closed the Marionette connection")
        return data

    def command(self, name, params=None):
        self.next_id += 1
        body = json.dumps([0, self.next_id, name, params or {}]).encode()
        self.socket.sendall(str(len(body)).encode() + b":" + body)
        while True:
            kind, id, error, result = self._read()
            if kind == 1 and id == self.next_id:
                break
        if error:
            raise RuntimeError(f"{name}: {error.get('error')}: {error.get('message')}")
        return result.get("value") if isinstance(result, dict) else result

    def get(self, url):
        self.command("WebDriver:Navigate", {"url": url})

    def execute(self, script, *args):
        return self.command("WebDriver:ExecuteScript", {"script": script, "args": list(args)})

    def execute_async(self, script, *args):
        return self.command("WebDriver:ExecuteAsyncScript", {"script": script, "args": list(args)})

    def send_keys(self, selector, text):
        element = self.command("WebDriver:FindElement", {"using": "css selector", "value": selector})
        self.command("WebDriver:ElementSendKeys", {"id": element[ELEMENT], "text": text})

    def screenshot(self, path):
        import base64
        Path(path).write_bytes(base64.b64decode(self.command("WebDriver:TakeScreenshot", {"full": False})))

    def close(self):
        try:
            if hasattr(self, "socket"):
                try:
                    self.command("Marionette:Quit", {"flags": ["eForceQuit"]})
                except Exception:
                    pass
                self.socket.close()
            self.process.wait(timeout=20)
        except Exception:
            self.process.kill()
            self.process.wait()
        self.profile.cleanup()
