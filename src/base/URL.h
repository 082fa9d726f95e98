#pragma once

#include <optional>
#include <string>

namespace base {

// An absolute URL, kept as the text it was made from. Nothing here decodes
// or normalises the text except path(), which undoes percent-escapes.
class URL {
public:
    URL() = default;

    // A file URL for an absolute path: "file://" followed by the path, with
    // every byte outside the unreserved set and "/" percent-escaped.
    static URL fileURLWithPath(const std::string& path);

    // A URL for `text`, or nothing when the text is not a well-formed URL:
    // it needs a scheme ("letter *(letter / digit / + - .)" and a colon),
    // only characters that a URL may hold (no blanks, no control or non-ASCII
    // bytes, no quotes or angle brackets), and every "%" followed by two hex digits.
    static std::optional<URL> URLWithString(const std::string& text);

    // The whole URL as text.
    const std::string& absoluteString() const { return m_text; }

    // The scheme, lower-cased, without its colon.
    std::string scheme() const;

    // Everything after the scheme and its colon, exactly as written.
    std::string resourceSpecifier() const;

    // For a file URL, the path with percent-escapes decoded; otherwise the
    // path component as written. Empty when the URL has none.
    std::string path() const;

    bool isFileURL() const { return scheme() == "file"; }

    friend bool operator==(const URL&, const URL&) = default;

private:
    explicit URL(std::string text)
        : m_text(std::move(text))
    {
    }
    std::string m_text;
};

// A request a movie makes; only its URL is used.
struct URLRequest {
    URL url;
};

// The head of an answer to a request.
struct URLResponse {
    URL url;
    std::string mimeType; // empty: none given
    long expectedContentLength = -1;
    std::string textEncodingName; // empty: none given
};

} // namespace base
