"""Where things are on the sample course's main stage, and which command each
button sends. The movie generator draws from this table, and the end-to-end
test clicks from it, so the two cannot drift apart.

Standard library only; pixels on a 1024 x 768 stage, origin top-left.
"""

STAGE_WIDTH = 1024
STAGE_HEIGHT = 768
FRAME_RATE = 12

BUTTON_WIDTH = 180
BUTTON_HEIGHT = 56
_COLUMNS = (40, 236, 432)
_ROWS = (120, 192, 264, 336)

# How a button reaches the shell.
LESSON = "lesson"       # loadMovieNum of a lesson movie from the archive
FSCOMMAND = "fscommand"  # fscommand(command, argument)
FUNCTION = "function"   # ExternalInterface.call(command[, argument])

# The lip-sync track that the "Lip-sync" button asks for: LipSync/HELLO.LIP.
LIPSYNC_TRACK = "HELLO"

# The page that "goWeb" opens, relative to the folder of the main movie.
WEB_PAGE = "Web/index.html"

# Lesson movies, as the main movie asks for them (relative to its folder).
LESSONS = {
    "lesson1": "DATA/Lessons/lesson1.swf",
    "lesson2": "DATA/Lessons/lesson2.swf",
}
# A movie that lesson 2 loads into one of its own clips.
STAR_MOVIE = "DATA/Common/star.swf"

# What each lesson says, in a voice that espeak-ng makes at build time, and
# the lip-sync track (LipSync/NAME.LIP) that the build makes from the same
# voice and the lesson asks the shell for.
SPEECH = {
    "lesson1": "A. Apple.",
    "lesson2": "B. Ball.",
}
TRACKS = {
    "lesson1": "LESSON1",
    "lesson2": "LESSON2",
}
# The voice: espeak-ng's English voice, slow (120 words a minute) and with
# 300 ms between words, so that the mouth closes between the letter and the
# word; then this much silence in front, so that it is closed before the
# first word too.
VOICE_OPTIONS = ("-v", "en", "-s", "120", "-g", "30")
VOICE_LEAD_IN_MS = 250
# espeak-ng speaks 16-bit mono at this rate, which the lesson movies keep.
VOICE_RATE = 22050


class Button:
    def __init__(self, key, label, kind, command, column, row, argument=None):
        self.key = key            # what the traces call it: "press <key>", "answer <key>: ..."
        self.label = label
        self.kind = kind
        self.command = command    # the command name, or the lesson's key
        self.argument = argument
        self.x = _COLUMNS[column]
        self.y = _ROWS[row]
        self.width = BUTTON_WIDTH
        self.height = BUTTON_HEIGHT

    @property
    def centre(self):
        return (self.x + self.width / 2.0, self.y + self.height / 2.0)


BUTTONS = [
    Button("lesson1", "Lesson 1", LESSON, "lesson1", 0, 0),
    Button("lesson2", "Lesson 2", LESSON, "lesson2", 1, 0),
    Button("LIPSYNC", "Lip-sync", FSCOMMAND, "LIPSYNC", 2, 0, argument=LIPSYNC_TRACK),
    Button("doStartRec", "Record", FUNCTION, "doStartRec", 0, 1),
    Button("doStopRec", "Stop recording", FUNCTION, "doStopRec", 1, 1),
    Button("doPlayRec", "Play recording", FUNCTION, "doPlayRec", 2, 1),
    Button("doStopPlayRec", "Stop playing", FUNCTION, "doStopPlayRec", 0, 2),
    Button("resetRec", "Delete recording", FUNCTION, "resetRec", 1, 2),
    Button("goWeb", "Web page", FUNCTION, "goWeb", 2, 2),
    Button("doMinimize", "Window", FUNCTION, "doMinimize", 0, 3),
    Button("doMaximize", "Full screen", FUNCTION, "doMaximize", 1, 3),
    Button("doExit", "Exit", FUNCTION, "doExit", 2, 3),
]

BUTTONS_BY_KEY = {button.key: button for button in BUTTONS}

# The face whose mouth follows the lip-sync track.
FACE_PANEL = (640, 120, 344, 272)     # x, y, width, height
FACE_CENTRE = (812, 236)
MOUTH_POSITION = (812, 286)
# Mouth shapes by code: 0 closed, 1 to 5 open ever wider (as the codes of
# brindlewick-tool lipsync --from-audio rise with the voice's loudness);
# other codes show shape 0.
MOUTH_SHAPES = 6

LESSON_PANEL = (40, 420, 944, 270)
STATUS_BOX = (40, 704, 944, 44)
