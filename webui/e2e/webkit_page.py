#!/usr/bin/python3
"""A WebKitGTK web view set up as the program sets up its own: its website data in a folder on disk
(the program's IndexedDB lives there, not in memory as in a browser under automation), in the folder
named on the command line, which its caller removes once this has ended. It loads the page named on
the command line, says {"loaded": true} on a line of its own, then runs each function
it reads from stdin, one JSON line {"body": SOURCE, "arg": VALUE}, and answers one JSON line with
{"value": ...} or {"error": TEXT}. It ends when stdin closes.

    /usr/bin/python3 webkit_page.py URL FOLDER      (needs a display)
"""

import json
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("WebKit2", "4.1")
from gi.repository import GLib, Gtk, WebKit2  # noqa: E402


def answer(reply):
    sys.stdout.write(json.dumps(reply) + "\n")
    sys.stdout.flush()


def main():
    url, folder = sys.argv[1], sys.argv[2]
    manager = WebKit2.WebsiteDataManager(base_data_directory=f"{folder}/data", base_cache_directory=f"{folder}/cache")
    context = WebKit2.WebContext.new_with_website_data_manager(manager)
    view = WebKit2.WebView.new_with_context(context)
    window = Gtk.Window()
    window.set_default_size(1280, 800)
    window.add(view)
    window.show_all()

    def finished(_view, result):
        try:
            value = view.call_async_javascript_function_finish(result)
            answer({"value": json.loads(value.to_json(0) or "null")})
        except GLib.Error as error:
            answer({"error": error.message})

    def on_line(channel, condition):
        line = channel.readline()
        if not line:
            Gtk.main_quit()
            return False
        request = json.loads(line)
        body = f"return ({request['body']})({json.dumps(request.get('arg'))});"
        view.call_async_javascript_function(body, -1, None, None, None, None, finished)
        return True

    def on_load(_view, event):
        if event != WebKit2.LoadEvent.FINISHED:
            return
        answer({"loaded": True})
        GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.PRIORITY_DEFAULT, GLib.IOCondition.IN | GLib.IOCondition.HUP, on_line)

    view.connect("load-changed", on_load)
    view.load_uri(url)
    Gtk.main()


if __name__ == "__main__":
    main()
