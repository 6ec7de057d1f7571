#include "settings/settings_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "files/whole_file.h"
#include "text/code_page.h"
#include "window/event_pump.h"

namespace lilan {
namespace {

const std::string& TrueText() {
    static const std::string text = Cp936("真");
    return text;
}
const std::string& FalseText() {
    static const std::string text = Cp936("假");
    return text;
}
// Stands for a line break inside a value, so a value stays on its line.
const std::string& LineBreakMark() {
    static const std::string text = Cp936("┊*┊");
    return text;
}

// A write whose header or key line has been inserted this many times and is
// still not found (handlers let through by the searches keep changing the
// buffer) gives up with a warning instead of looping on.
constexpr int kMaxInsertions = 11;

// Lines end with LF, with an optional CR before it: files edited by hand on
// Linux have bare LF. Lines the store adds end with CR LF.
constexpr std::string_view kLineFeed = "\n";
constexpr std::string_view kNewLine = "\r\n";

} // namespace

SettingsStore::SettingsStore(Dialogs* dialogs) : dialogs_(dialogs) {}

SettingsStore::~SettingsStore() {
    Close();
}

bool SettingsStore::OpenFile(const std::string& path) {
    LoadFile(path);
    return writable_;
}

void SettingsStore::LoadFile(const std::string& path) {
    Close();
    std::string native = GbkToUtf8Text(path);
    if (native.empty())
        return;
    // Renaming over a link would replace the link: work on what it names.
    if (char* real = realpath(native.c_str(), nullptr)) {
        native = real;
        std::free(real);
    }
    filePath_ = native;

    const std::string lockPath = native + ".lock";
    lockFd_ = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (lockFd_ >= 0 && flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
        close(lockFd_);
        lockFd_ = -1;
    }

    if (lockFd_ >= 0)
        RemoveLeftTemporaries(native); // a save cut short by a kill

    std::string bytes;
    const FileResult read = ReadWholeFile(native, bytes);
    if (read) {
        buffer_.Set(bytes);
        // A read-only file is the user's choice: never replaced.
        writable_ = lockFd_ >= 0 && CheckWritable(native);
    } else if (read.error == ENOENT && lockFd_ >= 0) {
        writable_ = true;
        writable_ = SaveBuffer(); // an absent file is created empty
    }
    // A file that exists but cannot be read must never be overwritten.
    if (!writable_ && lockFd_ >= 0) {
        close(lockFd_);
        lockFd_ = -1;
    }
}

void SettingsStore::Close() {
    if (lockFd_ >= 0)
        close(lockFd_); // releases the lock
    lockFd_ = -1;
    writable_ = false;
    filePath_.clear();
    buffer_.Clear();
}

void SettingsStore::SetSection(std::string_view name) {
    section_.assign(name);
}

bool SettingsStore::WriteText(std::string_view key, std::string_view value) {
    // A bare LF ends a line as well: it too must not reach the file.
    const std::string oneLine = ReplaceAllText(ReplaceAllText(value, "\r\n", LineBreakMark()), "\n", LineBreakMark());
    return WriteValue(section_, key, oneLine) == 0;
}

std::string SettingsStore::ReadText(std::string_view key, std::string_view defaultValue) {
    const std::string value = ReadValue(section_, key, ReplaceAllText(defaultValue, "\r\n", LineBreakMark()));
    return ReplaceAllText(value, LineBreakMark(), "\r\n");
}

bool SettingsStore::WriteBool(std::string_view key, bool value) {
    return WriteValue(section_, key, value ? TrueText() : FalseText()) == 0;
}

bool SettingsStore::ReadBool(std::string_view key, bool defaultValue) {
    return ReadValue(section_, key, defaultValue ? TrueText() : FalseText()) == TrueText();
}

bool SettingsStore::WriteCheckBox(const CheckBox& box) {
    return WriteBool(box.Name(), box.IsChecked());
}

bool SettingsStore::ReadCheckBox(CheckBox& box) {
    const bool checked = ReadBool(box.Name(), box.IsChecked());
    box.SetChecked(checked);
    return checked;
}

int SettingsStore::WriteValue(std::string_view section, std::string_view key, std::string_view value) {
    pendingEdits_.push_back({std::string(section), std::string(key), std::string(value)});
    if (busy_)
        return 3; // a handler let through by a search: runs after the write in progress
    return ProcessQueue();
}

int SettingsStore::ProcessQueue() {
    int first = -1;
    for (bool isFirst = true; !pendingEdits_.empty(); isFirst = false) {
        const Edit edit = std::move(pendingEdits_.front());
        pendingEdits_.pop_front();
        busy_ = true;
        const int result = WriteValueNow(edit);
        busy_ = false;
        if (isFirst)
            first = result;
    }
    return first;
}

int SettingsStore::WriteValueNow(const Edit& edit) {
    const int edited = EditBuffer(edit);
    const bool saved = SaveBuffer(); // also after a failed edit: the disk follows the buffer
    if (edited != 0 || !saved) {
        writeError_ = true;
        return -1;
    }
    return 0;
}

int SettingsStore::EditBuffer(const Edit& edit) {
    const std::string header = "[" + edit.section + "]";
    for (int insertions = 0;; ++insertions) {
        const Pos at = FindSectionHeader(header);
        Pos headerEnd = -1;
        if (at > 0) {
            headerEnd = at + static_cast<Pos>(header.size());
            const Pos valueStart = FindKeyValue(headerEnd, edit.key);
            if (valueStart > 0) {
                buffer_.Replace(valueStart, ValueEnd(valueStart) - valueStart, edit.value);
                return 0;
            }
        }
        if (insertions == kMaxInsertions) {
            ShowSectionWarning();
            return -1;
        }
        if (at < 0) // new sections go at the end, on a line of their own
            buffer_.Append(buffer_.Length() == 0 ? header : std::string(kNewLine) + header);
        else // new keys go right after their header; the next round sets the value
            InsertKeyLine(headerEnd, edit.key);
    }
}

void SettingsStore::InsertKeyLine(Pos headerEnd, const std::string& key) {
    // After the header's own line end, so that line keeps the end it has.
    const std::string& text = buffer_.Text();
    const auto index = static_cast<std::size_t>(headerEnd - 1);
    std::size_t lineEnd = 0;
    if (text.compare(index, kNewLine.size(), kNewLine) == 0)
        lineEnd = kNewLine.size();
    else if (text.compare(index, kLineFeed.size(), kLineFeed) == 0)
        lineEnd = kLineFeed.size();
    if (lineEnd > 0)
        buffer_.Insert(headerEnd + static_cast<Pos>(lineEnd), key + "=" + std::string(kNewLine));
    else
        buffer_.Insert(headerEnd, std::string(kNewLine) + key + "=");
}

Pos SettingsStore::FindKeyValue(Pos headerEnd, std::string_view key) {
    const std::string keyLine = std::string(kLineFeed) + std::string(key) + "=";
    LetEventsRunSometimes();
    const Pos keyAt = buffer_.Find(keyLine, headerEnd);
    if (keyAt < 0 || FindSectionBoundary(headerEnd, keyAt) >= 0)
        return -1;
    return keyAt + static_cast<Pos>(keyLine.size());
}

Pos SettingsStore::ValueEnd(Pos valueStart) {
    LetEventsRunSometimes();
    const Pos lineFeed = buffer_.Find(kLineFeed, valueStart);
    if (lineFeed < 0)
        return buffer_.Length() + 1;
    const bool carriageReturn = lineFeed > valueStart && buffer_.Text()[static_cast<std::size_t>(lineFeed - 2)] == '\r';
    return carriageReturn ? lineFeed - 1 : lineFeed;
}

std::string SettingsStore::ReadValue(std::string_view section, std::string_view key, std::string_view defaultValue) {
    // Copies first: a handler let through by a search may change what the
    // views point at.
    const std::string header = "[" + std::string(section) + "]";
    const std::string keyCopy(key);
    std::string fallback(defaultValue);
    const Pos at = FindSectionHeader(header);
    if (at < 0)
        return fallback;
    const Pos valueStart = FindKeyValue(at + static_cast<Pos>(header.size()), keyCopy);
    if (valueStart < 0)
        return fallback;
    return buffer_.Get(valueStart, ValueEnd(valueStart) - valueStart);
}

Pos SettingsStore::FindSectionHeader(std::string_view header) {
    // Only a header at the start of the file or right after a line end counts.
    for (Pos from = 1;;) {
        LetEventsRunSometimes();
        const Pos at = buffer_.Find(header, from);
        if (at < 0)
            return -1;
        if (at == 1 || buffer_.Text()[static_cast<std::size_t>(at - 2)] == '\n')
            return at;
        from = at + 1;
    }
}

Pos SettingsStore::FindSectionBoundary(Pos from, Pos to) {
    // A header is a line that starts with "[" and ends with "]".
    const std::string lineStart = std::string(kLineFeed) + "[";
    for (Pos p = from;;) {
        LetEventsRunSometimes();
        const Pos open = buffer_.Find(lineStart, p);
        if (open < 0 || open >= to)
            return -1;
        const Pos name = open + 1;
        const Pos end = ValueEnd(name + 1); // the line's end, before any CR
        if (end > to)
            return -1;
        if (buffer_.Text()[static_cast<std::size_t>(end - 2)] == ']')
            return name;
        p = name;
    }
}

void SettingsStore::ShowSectionWarning() {
    if (dialogs_ == nullptr)
        return;
    static const std::string title = Cp936("栎澜：");
    static const std::string text = Cp936("配置模块出现意外，可能导致无法正常保存！详情请咨询栎澜。");
    dialogs_->ShowMessage(text, title, MessageIcon::Warning);
    dialogs_->ShowMessage(buffer_.Text());
}

void SettingsStore::BeginChanges() {
    ++deferDepth_;
}

bool SettingsStore::EndChanges() {
    if (deferDepth_ > 0 && --deferDepth_ > 0)
        return !writeError_;
    if (!unsaved_)
        return !writeError_;
    unsaved_ = false;
    if (!SaveBuffer())
        writeError_ = true;
    return !writeError_;
}

bool SettingsStore::SaveBuffer() {
    if (!writable_ || filePath_.empty())
        return false;
    if (deferDepth_ > 0) {
        unsaved_ = true;
        return true;
    }
    // A crash at any moment leaves the old or the new complete file.
    return ReplaceFile(filePath_, buffer_.Text()).Ok();
}

} // namespace lilan
