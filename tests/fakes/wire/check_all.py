#!/usr/bin/env python3
"""Runs check_request.py on every request of a JSON list in one process.

  check_all.py REQUESTS.json --root http://127.0.0.1:PORT/

Each entry: {"doc": "drive-v3.json", "method": "GET", "url": "...", "contentType": "...", "body": FILE or null}.
Prints each check; exit status 1 when any request has a problem.
"""
import io, json, os, sys, contextlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import check_request  # noqa: E402


def main():
    requests_file, root = sys.argv[1], sys.argv[3]
    failed = 0
    for entry in json.load(open(requests_file)):
        argv = ["check_request.py", os.path.join(HERE, entry["doc"]), entry["method"], entry["url"], "--root", root]
        if entry.get("contentType"):
            argv += ["--content-type", entry["contentType"]]
        if entry.get("body"):
            argv += ["--body", entry["body"]]
        out = io.StringIO()
        sys.argv = argv
        with contextlib.redirect_stdout(out):
            status = check_request.main()
        if status:
            failed += 1
            print(out.getvalue(), end="")
    print("%d request(s) with problems" % failed)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
