#!/usr/bin/python3
"""Makes the three help PDFs from the text sources beside this script.

    make_guides.py SOURCE_DIR OUT_DIR [SCREENSHOT_DIR]

Each source (quickstart.txt, configuration.txt, tarnwick.txt) is a small markup:

    # Heading ... ##### Heading   a heading of level 1 to 5; every heading is also an
                                  outline entry, nested the same way
    text lines                    a paragraph (blank lines part paragraphs)
    1. item                       a numbered list (menu paths, example lines); lines
                                  indented by three blanks continue the item
    - item                        a bulleted list, continued in the same way
    | a | b |                     a table; its first row is the header
    ```                           an example block in a fixed-width font, kept as typed
    [picture NAME WIDTH]          a screenshot NAME from SCREENSHOT_DIR, WIDTH as a
                                  fraction of the text width; the next line, when it
                                  starts with "Picture:", is its caption
    [page]                        a page break
    [keep]                        keeps the next heading with what follows it

Inline, `text` is set in the fixed-width font and **text** in bold. Everything else
is plain text: the script escapes it for reportlab's paragraph markup.

The pages are made by reportlab (Debian's python3-reportlab 3.6); pikepdf (Debian's
python3-pikepdf 6) then sets the PDF version 1.7 and asks readers to open with the
outline shown. The output is the same bytes for the same sources: reportlab's
invariant mode drops the dates, and pikepdf writes a fixed document id.
"""

import os
import re
import sys

from reportlab import rl_config

rl_config.invariant = 1

import pikepdf  # noqa: E402
from reportlab.lib import colors  # noqa: E402
from reportlab.lib.enums import TA_LEFT  # noqa: E402
from reportlab.lib.styles import ParagraphStyle  # noqa: E402
from reportlab.pdfbase import pdfmetrics  # noqa: E402
from reportlab.pdfbase.ttfonts import TTFont  # noqa: E402
from reportlab.platypus import (  # noqa: E402
    BaseDocTemplate, CondPageBreak, Frame, Image, KeepTogether, ListFlowable, ListItem,
    PageBreak, PageTemplate, Paragraph, Preformatted, Spacer, Table, TableStyle)

# The page: 595.92 x 842.88 points, upright. Every text stays inside MARGIN on all
# four sides; the page number stands in the text area's lowest strip.
PAGE_W, PAGE_H = 595.92, 842.88
MARGIN = 56.69  # 2 cm
FOOTER = 16.0
TEXT_W = PAGE_W - 2 * MARGIN

FONT_DIR = "/usr/share/fonts/truetype/dejavu"
GUIDES = [
    # source, output, title of page 1 (also the PDF's title), page count or None
    ("quickstart.txt", "quickstart.pdf", "Tarnwick-Qt Quick-Start Guide", 5),
    ("configuration.txt", "configuration.pdf", "Tarnwick-Qt Configuration Guide", 3),
    ("tarnwick.txt", "tarnwick.pdf", "Tarnwick-Qt Musician's Assistant - Qt Lite Version", None),
]


def register_fonts():
    for name, file in [("Sans", "DejaVuSans.ttf"), ("Sans-Bold", "DejaVuSans-Bold.ttf"),
                       ("Sans-Oblique", "DejaVuSans-Oblique.ttf"),
                       ("Sans-BoldOblique", "DejaVuSans-BoldOblique.ttf"),
                       ("Mono", "DejaVuSansMono.ttf")]:
        pdfmetrics.registerFont(TTFont(name, os.path.join(FONT_DIR, file)))
    pdfmetrics.registerFontFamily("Sans", normal="Sans", bold="Sans-Bold",
                                  italic="Sans-Oblique", boldItalic="Sans-BoldOblique")


def styles(base_size):
    body = ParagraphStyle("body", fontName="Sans", fontSize=base_size,
                          leading=base_size * 1.32, spaceAfter=base_size * 0.5,
                          alignment=TA_LEFT)
    heading_sizes = {1: 17, 2: 13.5, 3: 11.5, 4: 10.5, 5: 10}
    headings = {}
    for level, size in heading_sizes.items():
        headings[level] = ParagraphStyle(
            "h%d" % level, parent=body, fontName="Sans-Bold" if level < 5 else "Sans-BoldOblique",
            fontSize=size, leading=size * 1.25, spaceBefore=size * (0.9 if level > 1 else 0),
            spaceAfter=size * 0.35, textColor=colors.HexColor("#1d3557") if level < 4
            else colors.black, keepWithNext=1)
    cell = ParagraphStyle("cell", parent=body, fontSize=base_size - 0.8,
                          leading=(base_size - 0.8) * 1.25, spaceAfter=0)
    head_cell = ParagraphStyle("headcell", parent=cell, fontName="Sans-Bold")
    mono = ParagraphStyle("mono", parent=body, fontName="Mono", fontSize=base_size - 1.3,
                          leading=(base_size - 1.3) * 1.3)
    caption = ParagraphStyle("caption", parent=body, fontName="Sans-Oblique",
                             fontSize=base_size - 1, leading=(base_size - 1) * 1.3,
                             textColor=colors.HexColor("#444444"))
    return {"body": body, "h": headings, "cell": cell, "headcell": head_cell, "mono": mono,
            "caption": caption}


def inline(text):
    """The source's inline marks as reportlab markup, everything else escaped."""
    text = text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
    text = re.sub(r"`([^`]+)`", r'<font name="Mono">\1</font>', text)
    text = re.sub(r"\*\*([^*]+)\*\*", r"<b>\1</b>", text)
    return text


class Heading(Paragraph):
    """A heading that puts itself into the outline at its own level."""

    def __init__(self, text, level, style):
        super().__init__(inline(text), style)
        self.outline_text = text
        self.outline_level = level


class GuideTemplate(BaseDocTemplate):
    def __init__(self, path, title, **kw):
        super().__init__(path, pagesize=(PAGE_W, PAGE_H), leftMargin=MARGIN,
                         rightMargin=MARGIN, topMargin=MARGIN, bottomMargin=MARGIN,
                         title=title, author="The Tarnwick developers",
                         creator="docs/guides/make_guides.py", **kw)
        frame = Frame(MARGIN, MARGIN + FOOTER, TEXT_W, PAGE_H - 2 * MARGIN - FOOTER,
                      leftPadding=0, rightPadding=0, topPadding=0, bottomPadding=0, id="text")
        self.addPageTemplates([PageTemplate(id="page", frames=[frame], onPage=self.footer)])
        self.headings = []  # (title, level, page)
        self.guide_title = title
        self._key = 0

    def footer(self, canvas, doc):
        canvas.saveState()
        canvas.setFont("Sans", 8)
        canvas.setFillColor(colors.HexColor("#555555"))
        canvas.drawString(MARGIN, MARGIN + 2, self.guide_title)
        canvas.drawRightString(PAGE_W - MARGIN, MARGIN + 2, "%d" % doc.page)
        canvas.restoreState()

    def afterFlowable(self, flowable):
        # The title's table stands for the title heading, which it holds.
        if isinstance(flowable, Heading) or getattr(flowable, "outline_text", None):
            self.outline_entry(flowable, flowable.outline_level)

    def outline_entry(self, flowable, level):
        """An outline entry whose target is the heading's own place on its page."""
        self._key += 1
        key = "h%d" % self._key
        # The frame's pen stands below the flowable and its space after it.
        height = getattr(flowable, "height", None) or getattr(flowable, "_height", 0)
        top = self.frame._y + height + flowable.getSpaceAfter() + 4
        self.canv.bookmarkPage(key, fit="XYZ", left=0, top=min(top, PAGE_H), zoom=0)
        self.canv.addOutlineEntry(flowable.outline_text, key, level=level - 1, closed=False)
        self.headings.append((flowable.outline_text, level, self.page))


def title_block(text, icon, st):
    """The title of page 1 with the program icon to its left."""
    picture = Image(icon, width=40.5, height=48)
    heading = Heading(text, 1, st["h"][1])
    table = Table([[picture, heading]], colWidths=[52, TEXT_W - 52])
    table.setStyle(TableStyle([("VALIGN", (0, 0), (-1, -1), "MIDDLE"),
                               ("LEFTPADDING", (0, 0), (-1, -1), 0),
                               ("RIGHTPADDING", (0, 0), (-1, -1), 0),
                               ("BOTTOMPADDING", (0, 0), (-1, -1), 0),
                               ("TOPPADDING", (0, 0), (-1, -1), 0)]))
    # The heading inside the table never reaches afterFlowable: the table stands for
    # it, and carries it into the outline.
    table.outline_text = text
    table.outline_level = 1
    return [table, Spacer(1, 10)]


def make_table(rows, st):
    header, body = rows[0], rows[1:]
    data = [[Paragraph(inline(c), st["headcell"]) for c in header]]
    data += [[Paragraph(inline(c), st["cell"]) for c in row] for row in body]
    # Each column is at least as wide as its longest word, so that no word breaks;
    # the rest of the width goes to the columns in proportion to their longest text.
    columns = range(len(header))
    cells = [[r[i] if i < len(r) else "" for r in rows] for i in columns]
    least = [max(pdfmetrics.stringWidth(word, "Sans-Bold", st["cell"].fontSize)
                 for text in cells[i] for word in (text.split() or [""])) + 9 for i in columns]
    weights = [min(max(max(len(t) for t in cells[i]), 6), 60) for i in columns]
    spare = TEXT_W - sum(least)
    if spare < 0:
        raise SystemExit("a table's words do not fit the width: %r" % header)
    widths = [least[i] + spare * weights[i] / sum(weights) for i in columns]
    table = Table(data, colWidths=widths, repeatRows=1, hAlign="LEFT")
    table.setStyle(TableStyle([
        ("GRID", (0, 0), (-1, -1), 0.4, colors.HexColor("#8899aa")),
        ("BACKGROUND", (0, 0), (-1, 0), colors.HexColor("#dde6f0")),
        ("VALIGN", (0, 0), (-1, -1), "TOP"),
        ("LEFTPADDING", (0, 0), (-1, -1), 4), ("RIGHTPADDING", (0, 0), (-1, -1), 4),
        ("TOPPADDING", (0, 0), (-1, -1), 2.5), ("BOTTOMPADDING", (0, 0), (-1, -1), 3.5)]))
    return [table, Spacer(1, 7)]


def make_list(items, numbered, st):
    flow = ListFlowable([ListItem(Paragraph(inline(t), st["body"]), leftIndent=18)
                         for t in items],
                        bulletType="1" if numbered else "bullet", start="1" if numbered else None,
                        **({"bulletFormat": "%s."} if numbered else {}),
                        leftIndent=18, bulletFontName="Sans", bulletFontSize=st["body"].fontSize,
                        bulletOffsetY=0)
    return [flow]


def picture(name, fraction, caption, shots, st):
    path = os.path.join(shots, name)
    from PIL import Image as PILImage
    with PILImage.open(path) as im:
        w, h = im.size
    width = TEXT_W * fraction
    height = width * h / w
    limit = (PAGE_H - 2 * MARGIN - FOOTER) * 0.62
    if height > limit:
        width, height = width * limit / height, limit
    parts = [Image(path, width=width, height=height, hAlign="CENTER"), Spacer(1, 4)]
    if caption:
        parts.append(Paragraph(inline(caption), st["caption"]))
    return [KeepTogether(parts), Spacer(1, 4)]


def parse(source, icon, shots, st):
    lines = open(source, encoding="utf-8").read().split("\n")
    story = []
    para = []
    i = 0
    first_heading = True
    keep_next = False

    def flush():
        if para:
            story.append(Paragraph(inline(" ".join(para)), st["body"]))
            para.clear()

    while i < len(lines):
        line = lines[i]
        stripped = line.strip()
        if not stripped:
            flush()
            i += 1
            continue
        m = re.match(r"^(#{1,5}) (.+)$", line)
        if m:
            flush()
            level, text = len(m.group(1)), m.group(2).strip()
            if first_heading:
                if level != 1:
                    raise SystemExit("%s: the first heading must be the title" % source)
                story += title_block(text, icon, st)
                first_heading = False
            else:
                if keep_next:
                    story.append(CondPageBreak(120))
                    keep_next = False
                story.append(Heading(text, level, st["h"][level]))
            i += 1
            continue
        if stripped == "[page]":
            flush()
            story.append(PageBreak())
            i += 1
            continue
        if stripped == "[keep]":
            flush()
            keep_next = True
            i += 1
            continue
        m = re.match(r"^\[picture (\S+) ([0-9.]+)\]$", stripped)
        if m:
            flush()
            caption = ""
            if i + 1 < len(lines) and lines[i + 1].startswith("Picture:"):
                caption = lines[i + 1][len("Picture:"):].strip()
                i += 1
            story += picture(m.group(1), float(m.group(2)), caption, shots, st)
            i += 1
            continue
        if stripped == "```":
            flush()
            block = []
            i += 1
            while i < len(lines) and lines[i].strip() != "```":
                block.append(lines[i])
                i += 1
            story += [Preformatted("\n".join(block), st["mono"]), Spacer(1, 5)]
            i += 1
            continue
        if stripped.startswith("|"):
            flush()
            rows = []
            while i < len(lines) and lines[i].strip().startswith("|"):
                cells = [c.strip() for c in lines[i].strip().strip("|").split("|")]
                if not all(re.fullmatch(r"-+", c) for c in cells):
                    rows.append(cells)
                i += 1
            story += make_table(rows, st)
            continue
        m = re.match(r"^(\d+\.|-) (.+)$", line)
        if m:
            flush()
            numbered = m.group(1) != "-"
            items = []
            while i < len(lines):
                m = re.match(r"^(\d+\.|-) (.+)$", lines[i])
                if m and (m.group(1) != "-") == numbered:
                    items.append(m.group(2).strip())
                elif lines[i].startswith("   ") and lines[i].strip() and items:
                    items[-1] += " " + lines[i].strip()
                else:
                    break
                i += 1
            story += make_list(items, numbered, st)
            continue
        para.append(stripped)
        i += 1
    flush()
    return story


def build(source_dir, out_dir, shots, icon, source, output, title, pages):
    base_size = {5: 10.2, 3: 9.6}.get(pages, 10)
    st = styles(base_size)
    story = parse(os.path.join(source_dir, source), icon, shots, st)
    raw = os.path.join(out_dir, output + ".tmp")
    doc = GuideTemplate(raw, title)

    doc.build(story)
    if pages is not None and doc.page != pages:
        os.unlink(raw)
        raise SystemExit("%s: %d pages, %d wanted" % (output, doc.page, pages))

    with pikepdf.open(raw) as pdf:
        pdf.Root.PageMode = pikepdf.Name.UseOutlines
        final = os.path.join(out_dir, output)
        pdf.save(final, force_version="1.7", static_id=True,
                 compress_streams=True)
    os.unlink(raw)
    return doc.headings, doc.page


def main():
    if len(sys.argv) < 3:
        raise SystemExit(__doc__)
    source_dir, out_dir = sys.argv[1], sys.argv[2]
    shots = sys.argv[3] if len(sys.argv) > 3 else os.path.join(source_dir, "..", "screenshots")
    icon = os.path.join(source_dir, "..", "..", "resources", "Icons", "Saxophone_64.png")
    register_fonts()
    only = os.environ.get("TW_GUIDES_ONLY")
    for source, output, title, pages in GUIDES:
        if only and only not in output:
            continue
        headings, count = build(source_dir, out_dir, shots, icon, source, output, title, pages)
        print("%s: %d pages, %d headings" % (output, count, len(headings)))
        if os.environ.get("TW_GUIDES_VERBOSE"):
            for text, level, page in headings:
                print("  %s%s  (page %d)" % ("  " * (level - 1), text, page))


if __name__ == "__main__":
    main()
