"""The usage and help texts of the commands that read their words the classic way (a record whose
`word_rules` name the classic reader), laid out as a classic command-line option parser lays them
out, from the record and its `classic_help` field:

- "description": whether the help shows the record's help line below the usage (default true);
- "option_lists": whether the help lists the parameters under "positional arguments:" and
  "options:" (default true);
- "usage_on_one_line": the usage line is never wrapped (default false);
- "shown": the parameters the texts show, in their order (default: every parameter that is not
  hidden, in table order);
- "params": per parameter name, its "help" line, its "metavar" (default: the name in upper case)
  and the "default" the help line names where the record has none (the command applies it itself).

The layout: a usage line wrapped at 78 columns, continuation lines indented by the length of
"usage: {command words}", the options before the positionals and the positionals on lines of
their own once the line wraps; a description filled to 78 columns; the parameter lists with the
help column at most at column 24, a parameter too wide for it on a line of its own, help lines
filled to the columns that remain. A value option that has a default ends its help line with
"(default: {value})". Every line ends with "\\n"."""

import textwrap

WIDTH = 78
HELP_COLUMN_LIMIT = 24
ENTRY_INDENT = 2
HELP_OPTION = ("-h, --help", "show this help message and exit")
LAYOUT_KEYS = {"description", "option_lists", "usage_on_one_line", "shown", "params"}
PARAM_KEYS = {"help", "metavar", "default"}


class ClassicHelpError(Exception):
    pass


def _is_value_option(param):
    return param["kind"] == "option" and not param["is_flag"]


class _Command:
    def __init__(self, record, optional_values, default_text):
        self.record = record
        self.layout = record["classic_help"]
        unknown = set(self.layout) - LAYOUT_KEYS
        if unknown:
            raise ClassicHelpError(f"unknown keys {sorted(unknown)}")
        for key in ("description", "option_lists", "usage_on_one_line"):
            if not isinstance(self.layout.get(key, False), bool):
                raise ClassicHelpError(f"{key} must be true or false")
        by_name = {param["name"]: param for param in record["params"]}
        self.extras = self.layout.get("params", {})
        for name, extra in self.extras.items():
            if name not in by_name:
                raise ClassicHelpError(f"names no parameter {name!r}")
            if set(extra) - PARAM_KEYS:
                raise ClassicHelpError(f"parameter {name!r} has unknown keys {sorted(set(extra) - PARAM_KEYS)}")
            if "default" in extra and (not _is_value_option(by_name[name]) or by_name[name]["default"] is not None):
                raise ClassicHelpError(f"parameter {name!r} names a default it cannot have")
        if "shown" in self.layout:
            missing = [name for name in self.layout["shown"] if name not in by_name]
            if missing:
                raise ClassicHelpError(f"shows no parameter {missing}")
            if len(set(self.layout["shown"])) != len(self.layout["shown"]):
                raise ClassicHelpError("shows a parameter twice")
            self.shown = [by_name[name] for name in self.layout["shown"]]
        else:
            self.shown = [param for param in record["params"] if not param["hidden"]]
        self.optional_values = optional_values
        self.default_text = default_text
        self.prog = "tarn " + " ".join(record["words"])

    def extra(self, param, key, fallback=None):
        return self.extras.get(param["name"], {}).get(key, fallback)

    def metavar(self, param):
        return self.extra(param, "metavar", param["name"].upper())

    def value_form(self, param):
        """The value's part after a spelling: "TITLE", or "[AUTO]" for an optional value."""
        metavar = self.metavar(param)
        return f"[{metavar}]" if param["options"][0] in self.optional_values else metavar

    def positional_form(self, param):
        name = param["options"][0]
        if param["nargs"] == -1:
            return f"{name} [{name} ...]" if param["required"] else f"[{name} ...]"
        return name if param["required"] else f"[{name}]"

    def usage_parts(self):
        options, positionals = ["[-h]"], []
        for param in self.shown:
            if param["kind"] == "argument":
                positionals.append(self.positional_form(param))
                continue
            part = param["options"][0]
            if not param["is_flag"]:
                part += " " + self.value_form(param)
            options.append(part if param["required"] else f"[{part}]")
        return options, positionals

    def usage(self):
        prefix = "usage: "
        options, positionals = self.usage_parts()
        one_line = prefix + " ".join([self.prog] + options + positionals)
        if len(one_line) <= WIDTH or self.layout.get("usage_on_one_line", False):
            return one_line + "\n"
        indent = " " * len(prefix + self.prog)
        if len(indent) > 0.75 * WIDTH:
            raise ClassicHelpError("has command words too long for the usage layout")
        lines = _filled([self.prog] + options, first=prefix, rest=indent)
        lines += _filled(positionals, first=indent, rest=indent)
        return "".join(line + "\n" for line in lines)

    def help_line(self, param):
        text = self.extra(param, "help")
        if text is None:
            raise ClassicHelpError(f"parameter {param['name']!r} has no help line")
        default = self.extra(param, "default", self.default_text(param) if _is_value_option(param) else None)
        return text if default is None else f"{text} (default: {default})"

    def entries(self):
        """The sections of the parameter lists: (heading, [(invocation, help line)])."""
        positionals = [(param["options"][0], self.help_line(param))
                       for param in self.shown if param["kind"] == "argument"]
        options = [HELP_OPTION]
        for param in self.shown:
            if param["kind"] != "option":
                continue
            spellings = param["options"] if param["is_flag"] else [
                f"{spelling} {self.value_form(param)}" for spelling in param["options"]]
            options.append((", ".join(spellings), self.help_line(param)))
        return [(heading, rows) for heading, rows in
                (("positional arguments:", positionals), ("options:", options)) if rows]

    def help(self):
        blocks = [self.usage()]
        if self.layout.get("description", True):
            blocks.append(textwrap.fill(self.record["help"], WIDTH) + "\n")
        if self.layout.get("option_lists", True):
            sections = self.entries()
            widest = max(len(invocation) for _, rows in sections for invocation, _ in rows)
            column = min(widest + ENTRY_INDENT + 2, HELP_COLUMN_LIMIT)
            for heading, rows in sections:
                blocks.append(heading + "\n" + "".join(_entry(invocation, text, column) for invocation, text in rows))
        elif any("help" in extra or "default" in extra for extra in self.extras.values()):
            raise ClassicHelpError("has help lines its help does not list")
        return "\n".join(blocks)


def _filled(parts, first, rest):
    """Parts joined with spaces into lines of at most WIDTH columns, the first line starting with
    `first` and the others with `rest`."""
    lines, line = [], first
    for part in parts:
        if line not in (first, rest) and len(line) + 1 + len(part) > WIDTH:
            lines.append(line)
            line = rest
        line += part if line in (first, rest) else " " + part
    if line not in (first, rest):
        lines.append(line)
    return lines


def _entry(invocation, text, column):
    """One parameter of a list: its invocation, and its help line filled into the help column."""
    head = " " * ENTRY_INDENT + invocation
    help_lines = textwrap.wrap(" ".join(text.split()), WIDTH - column)
    if len(head) + 2 <= column:
        out = head.ljust(column) + help_lines[0] + "\n"
        help_lines = help_lines[1:]
    else:
        out = head + "\n"
    return out + "".join(" " * column + line + "\n" for line in help_lines)


def classic_texts(record, optional_values, default_text):
    """The usage text and the help text of one record; `optional_values` are the spellings of its
    options whose value may be left out, `default_text` gives a parameter's default as typed."""
    command = _Command(record, optional_values, default_text)
    return command.usage(), command.help()
