#include "docs/builtin_docs.hpp"

namespace corvane::settings {

// The guide, written for the Windows and the Linux build alike.
const std::string_view BUILTIN_DOCS = R"md(# Corvane Documentation

Corvane lets you use one keyboard and mouse with several computers on your desk. Move the cursor past the edge of one screen and it appears on the computer next to it; the clipboard and files travel too. Windows and Linux computers work together in any mix.

Everything stays on your local network. Computers talk over an encrypted connection (TLS 1.3), each computer has a certificate of its own, and two computers trust each other only after you have paired them by fingerprint. There are no accounts and no cloud service.

## How Corvane works

One computer is the **server**: its keyboard and mouse are the ones you share. Every other computer is a **client** that connects to the server and follows its keyboard and mouse when the cursor is on it.

- When the cursor leaves an outer edge of the server's screens on a side where the **Screen layout** places another computer, the keyboard and mouse move to that computer.
- Between a computer's own monitors the cursor moves as usual.
- Press **Scroll Lock** to keep the keyboard and mouse on the computer you are using; press it again to let them move on.

## Quick start

1. Install Corvane on each computer: on Windows run the installer; on Linux install its package, or copy the two programs `corvane` and `corvane-settings` to a folder on your PATH, for example `/usr/local/bin`.
2. Open **Corvane Settings** on each computer and choose its role under **Settings › General**: **Server** on the computer whose keyboard and mouse you share, **Client** on the others. Give each computer a short **Name**.
3. On the server, open **Screen layout** and place each client where it stands on your desk.
4. Pair the computers by fingerprint (see *Pairing*).
5. Click **Save** on every computer.

Then move the mouse toward a client: the cursor crosses over, and the client's keyboard input comes from the server's keyboard.

## Pairing

A fingerprint is a 64-character code computed from a computer's certificate. Each computer shows its own on the **Pairing** page, with a **Copy** button. The server lets in only the clients whose fingerprints it lists, and a client connects only to the server whose fingerprint it holds, so nobody else can connect or listen in.

**On each client**

1. Enter the server's address under **Settings › General**, then click **Get it from the server** on the **Pairing** page.
2. Check that the fingerprint shown matches the one on the server's **Pairing** page, then click **It matches, use it**.
3. Click **Copy** next to this computer's fingerprint and take it to the server.

**On the server**

1. Paste each client's fingerprint into its row under **Clients allowed to connect** and click **Save**.

> Tip: a client that is not paired yet appears on the server under **Computers that tried to connect**. Type its name and click **Trust** if the fingerprint matches the one that client shows.

The name in a client's row must be exactly the client's **Name** under **Settings › General** on that computer; the server turns away a client that announces another name.

## Screen layout

The **Screen layout** page (on the server) shows your computers as squares on a grid. Neighbouring squares are connected along the edge they share.

- Drag a square to move it; place the squares as the computers stand on your desk.
- Type a name into **Client name, e.g. laptop** and click **＋ Add computer** to add a client.
- Select a client and click its **Remove** button to take it off the layout.
- The blue square is the server, this computer.

### Multiple monitors

Each square shows the monitors that its computer reports: the primary monitor has a small stand, and a green dot means the computer is connected now. Hover over or select a square to see the sizes and positions of its monitors. To rearrange a computer's own monitors, use that computer's display settings; Corvane draws them as they are arranged there.

The cursor moves to another computer only from an outer edge, an edge with no monitor of the same computer beyond it. With four monitors in a row, only the left edge of the first one and the right edge of the last one lead to other computers. The relative position along the edge is kept: leaving halfway down the right edge, you arrive halfway down the left edge of the next computer. No switch happens while a mouse button is held down, so you can drag a window to the edge without losing it.

## Locking to one computer

Press **Scroll Lock** to keep the keyboard and mouse on the computer you are using, for example while you play a game or drag along an edge; press it again to release them. You can choose **Pause / Break**, **Insert** or **F12** as the lock key instead under **Settings › General** on the server. The lock is released when the client you locked to disconnects.

### Getting back to the server

Press **Ctrl+Alt** together with the lock key (Ctrl+Alt+Scroll Lock by default) to bring the keyboard and mouse back to the server at once, locked or not. They also come back by themselves:

- when the client that has them disconnects, or stays silent for 10 seconds;
- when that client loses its screens, for example while someone uses it through Remote Desktop.

## Clipboard

Clipboard sharing is switched on under **Share the clipboard (text and images) with the other computers** on the **Clipboard & files** page. What you copy on one computer can be pasted on the others.

- Text and images are shared; images travel as PNG.
- An item larger than **Largest item to share** (16 MB by default) is not shared.

## Sending files

Send a file from the computer that has it, while Corvane runs there:

```
corvane send "report.pdf" --to laptop
```

- On the server, leaving out `--to` sends the file to the computer that has the keyboard and mouse right now.
- On a client, leaving out `--to` sends the file to the server; `--to` with another client's name sends it there through the server.

Received files go to the folder **Save received files to** on the **Clipboard & files** page. Left empty, that is:

- with the Windows service: `C:\Users\Public\Downloads\Corvane`;
- on Linux, and on Windows without the service: the `Corvane` folder in your Downloads folder (`~/Downloads/Corvane`).

Type another folder there to choose it. A received file never overwrites an existing one: a second `report.pdf` is saved as `report (1).pdf`. Each file is checked with SHA-256 and gets its name only when it has arrived complete and intact; a transfer that fails a check is cancelled and its partial file deleted.

## Windows service

On Windows, Corvane runs as a service named `Corvane`. The service starts with the computer, runs Corvane in the session shown on the computer's own screen, and restarts it when it ends, when you save a new configuration or when someone else signs in. Running as a service makes Corvane work on:

- windows of programs that run as administrator;
- UAC prompts;
- the lock screen and the login screen.

Install, start, stop and restart the service from the **Overview** page, or in a command prompt run as administrator:

```
corvane service install
corvane service uninstall
corvane service start
corvane service stop
corvane service restart
corvane service status
```

On Windows, Corvane Settings asks for administrator rights because installing and controlling the service and writing its configuration in `C:\ProgramData\Corvane` need them.

## Linux

On Linux, Corvane needs an X11 session: Wayland sessions are not supported. The server's session must let Corvane capture the keyboard and mouse, and a client's X server needs the XTEST extension. There is no service on Linux:

- Start at login: add `corvane run` to the startup applications of your desktop.
- Restart after saving: stop `corvane run` and start it again, so that it reads the new configuration.
- Run by hand: `corvane run` in a terminal of your graphical session shows the log as it happens.

`corvane run` also writes its log to `~/.local/share/corvane/corvane.log`, where Corvane Settings shows it and finds the computers that tried to connect; the **Overview** shows whether `corvane run` is running.

## Settings

### General

- **Server** or **Client**: the role of this computer.
- **Name**: this computer's name on the layout and in pairing.
- **Listen on** (server): the address the server accepts clients on, `0.0.0.0:24850` by default (every network).
- **Server address** (client): the server's name or IP address, for example `192.168.1.10`; port 24850 is used when none is given.
- **Lock key** (server): Scroll Lock, Pause / Break, Insert or F12.
- **Logging**: **Detailed (for troubleshooting)** records every focus change, screen change and connection event; **Save diagnostics report** writes the report to send when asking for help.

### Updates

**Check for updates** looks for a newer version. **Download and install** downloads the installer, checks its SHA-256 and starts it; your settings are kept. Corvane reads the list of versions from the folder under **Update source**, and with **Check for updates automatically** it checks once a day when Corvane Settings opens. A copy of Corvane built without an update source of its own checks nothing until you enter one there. A check or a download that takes too long can be cancelled.

### System Information

This tab lists what support needs to know: the Corvane version, the operating system, processors, memory, monitors, the service state, this computer's fingerprint and the files in use. **Copy to clipboard** copies the list as text.

## Where Corvane keeps its files

| What | Windows (service) | Linux |
|---|---|---|
| Configuration | `C:\ProgramData\Corvane\corvane.toml` | `~/.config/corvane/corvane.toml` |
| Identity (certificate) | `C:\ProgramData\Corvane\identity` | `~/.local/share/corvane/identity` |
| Logs | `C:\ProgramData\Corvane\logs` | the console and `~/.local/share/corvane/corvane.log` (only the file given with `--log-file` when there is one) |
| Received files | `C:\Users\Public\Downloads\Corvane` | `~/Downloads/Corvane` |

The identity folder holds this computer's certificate and private key. On Windows only the system and administrators may read it; on Linux the key file is readable by you alone. Deleting the folder gives the computer a new certificate and so a new fingerprint: pair it again.

## Network and security

- The server listens on TCP port 24850. Allow it through the server's firewall for the networks you use (on Windows the private and, if needed, the domain profile; on Linux for example `sudo ufw allow 24850/tcp`).
- Every connection uses TLS 1.3 with a certificate on both sides; each side checks the other's fingerprint against the one you paired.
- The server also checks that a client announces the name under which its fingerprint is trusted.

## Troubleshooting

**The cursor does not move to the other computer.**

Check that both computers show **Connected** on the **Overview** page, that the client stands on the correct side in **Screen layout**, and that the lock key is not on. Move the cursor past an outer edge, not between two monitors of the same computer, with no mouse button held.

**A client keeps reconnecting.**

The server does not trust it yet. Its log shows a line that begins with `rejected unknown client with fingerprint` followed by the client's fingerprint. Trust it on the server's **Pairing** page (see *Pairing*) and save.

**"Could not reach the server" when getting the fingerprint.**

Check the server address and that Corvane runs on the server, and allow TCP port 24850 through the server's firewall.

**Nothing happens on a UAC prompt or the login screen.**

Windows shows these on a secure desktop that only a service can reach. Install the service (see *Windows service*).

**The cursor is gone.**

The keyboard and mouse are probably on another computer. Press Ctrl+Alt+Scroll Lock (or Ctrl+Alt with your lock key) to bring them back.

**Remote Desktop.**

While someone uses a client through Remote Desktop, its screens are not shown locally and Corvane cannot use them; the keyboard and mouse return to the server and stay there until the client's screens come back.

**Stuck keys.**

Corvane releases every held key and button when the keyboard and mouse leave a computer or a connection ends. If a key still seems held, press and release it once, or move to that computer and back.

### Logs and diagnostics reports

The log records connections, focus changes and screen changes. To send useful information when asking for help:

1. Set **Logging** to **Detailed (for troubleshooting)** under **Settings › General** and click **Save**.
2. Make the problem happen again.
3. Click **Save diagnostics report** on the **Overview** page; it saves one text file on your desktop.
4. Set **Logging** back to **Normal** and save.

The log file is rotated at 5 MB; four older logs are kept, `corvane.1.log` the newest. The variable `CORVANE_LOG` (for example `CORVANE_LOG=debug`) overrides the configured level.

## Command line reference

```
corvane run                  Run as server or client, as the configuration says
corvane server               Run as the server (its keyboard and mouse are shared)
corvane client               Run as a client (receives the keyboard and mouse)
corvane fingerprint          Print this computer's fingerprint for pairing
corvane send FILE [--to NAME]
                             Send a file through the Corvane running here
corvane service COMMAND      Control the Windows service: install [--no-start],
                             uninstall, start, stop, restart, status

Options:
  -c, --config PATH          Use this configuration file
  --data-dir PATH            Keep the identity and configuration in this folder
  --log-file PATH            Write the log to this file instead of the console
```
)md";

}  // namespace corvane::settings
