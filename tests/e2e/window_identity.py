"""How a test tells the application's window by its identity on X11: its
WM_CLASS, and whether its _NET_WM_ICON is our icon (packaging/*.svg) and
not a generic one.

Standard library only; reads the properties with xprop through a
harness.Session.
"""

import re

APP_ID = "org.brindlewick.Brindlewick"

# Points of the icon (as fractions of its size) and a test of the colour
# each has there: the teal background left of the letter, and the yellow
# stem of the letter "a".
ICON_POINTS = (
    ((38 / 256, 128 / 256), "the teal background", lambda r, g, b: b > r + 60 and g > r + 40),
    ((144 / 256, 92 / 256), "the yellow letter", lambda r, g, b: r > 200 and g > 150 and b < 120),
)


def window_class(session, window):
    """(instance, class) of the window's WM_CLASS, or None."""
    text = session.xprop(window, "WM_CLASS").strip()
    match = re.match(r'^WM_CLASS = "(.*)", "(.*)"$', text)
    return (match.group(1), match.group(2)) if match else None


def window_icons(session, window):
    """The images of the window's _NET_WM_ICON: (width, height, pixels),
    pixels as ARGB numbers row by row."""
    text = session.run(["xprop", "-id", str(window), "-notype", "-f", "_NET_WM_ICON", "32c", "=$0+\n",
                        "_NET_WM_ICON"], check=False).stdout
    if "=" not in text:
        return []
    values = [int(value) for value in text.split("=", 1)[1].replace("\n", "").split(",") if value.strip()]
    images = []
    while len(values) >= 2:
        width, height = values[0], values[1]
        pixels = values[2:2 + width * height]
        if len(pixels) != width * height:
            break
        images.append((width, height, pixels))
        values = values[2 + width * height:]
    return images


def icon_problems(images):
    """What keeps `images` from being our icon: a list of sentences, empty
    when every image of 48 pixels or more shows the icon's colours where
    the icon has them."""
    large = [image for image in images if image[0] >= 48 and image[0] == image[1]]
    if not large:
        return ["no square icon image of 48 pixels or more (sizes: %s)" % [image[:2] for image in images]]
    problems = []
    for width, height, pixels in large:
        for (fx, fy), what, looks_right in ICON_POINTS:
            argb = pixels[int(fy * height) * width + int(fx * width)]
            alpha, r, g, b = argb >> 24 & 0xFF, argb >> 16 & 0xFF, argb >> 8 & 0xFF, argb & 0xFF
            if alpha < 200 or not looks_right(r, g, b):
                problems.append("%dx%d: %s is (%d, %d, %d, alpha %d)" % (width, height, what, r, g, b, alpha))
    return problems
