#!/usr/bin/env python3
"""Lists the longest functions of the C++ sources below the given folders.

    tools/function_lengths.py [--most N] [FOLDER...]   (default: src, 10)

A function is a brace block opened right after a parameter list at file,
namespace or class level; its length counts its lines from the signature's
last line to the closing brace. Good enough to find what wants splitting.
"""
import argparse
import pathlib
import re

CONTROL = re.compile(r"\b(if|for|while|switch|catch|do|else|return)\b\s*(\(|$)")


def strip_noise(text):
    # Comments, strings and character literals hold braces that do not count.
    pattern = re.compile(r'//[^\n]*|/\*.*?\*/|R"(\w*)\(.*?\)\1"|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)
    return pattern.sub(lambda m: re.sub(r"[^\n]", " ", m.group(0)), text)


def functions(path):
    text = strip_noise(path.read_text(encoding="utf-8", errors="replace"))
    stack = []  # (kind, name, start line)
    head = []
    line = 1
    for ch in text:
        if ch == "\n":
            line += 1
        if ch == "{":
            before = "".join(head).strip()
            outer = stack[-1][0] if stack else "scope"
            if outer in ("scope", "class") and before.endswith(")") or (
                outer in ("scope", "class") and re.search(r"\)\s*(const|override|noexcept|final|\s)*(->[^{]*)?$", before)
                and "(" in before and not CONTROL.search(before)
            ):
                name = re.findall(r"([~\w:]+)\s*\(", before)
                stack.append(("function", name[0] if name else "?", line))
            elif re.search(r"\b(namespace|extern)\b", before) or not before:
                stack.append(("scope", "", line))
            elif re.search(r"\b(class|struct|union)\b", before) and "=" not in before:
                stack.append(("class", "", line))
            else:
                stack.append(("block", "", line))
            head = []
        elif ch == "}":
            if stack:
                kind, name, start = stack.pop()
                if kind == "function":
                    yield name, start, line
            head = []
        elif ch == ";":
            head = []
        else:
            head.append(ch)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--most", type=int, default=10)
    parser.add_argument("folders", nargs="*", default=["src"])
    args = parser.parse_args()
    found = []
    for folder in args.folders:
        for path in sorted(pathlib.Path(folder).rglob("*")):
            if path.suffix in (".cpp", ".h"):
                for name, start, end in functions(path):
                    found.append((end - start + 1, f"{path}:{start}", name))
    found.sort(key=lambda f: -f[0])
    for length, where, name in found[: args.most]:
        print(f"{length:5d}  {where:45s} {name}")


if __name__ == "__main__":
    main()
