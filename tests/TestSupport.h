// Shared helpers of the tests: temporary folders, file bytes, fake prompts.
#pragma once

#include "platform/Prompts.h"

#include <QTemporaryDir>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

// A path that cannot be opened gives an empty string, just like an empty file.
inline std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Truncates any earlier content; write failures are not reported.
inline void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

class TempDir {
public:
    TempDir() { dir_.setAutoRemove(true); }
    // An empty name gives the folder itself; any other name is joined to it with a slash.
    std::string Path(const std::string& name = {}) const
    {
        const std::string base = dir_.path().toStdString();
        return name.empty() ? base : base + "/" + name;
    }

private:
    QTemporaryDir dir_;
};

// Records every box and answers the dialogs as scripted. Installed for the
// lifetime of the object.
class FakePrompts : public platform::Prompts {
public:
    // Registration lasts from construction to destruction, and the destructor installs null rather
    // than restoring any prompts object installed before.
    FakePrompts() { platform::InstallPrompts(this); }
    ~FakePrompts() override { platform::InstallPrompts(nullptr); }

    struct Box {
        bool error;
        std::string text;
    };
    // Every PlainMessage and ErrorBox in call order; Plain and Errors split it by kind and keep
    // that order.
    std::vector<Box> boxes;
    std::vector<std::string> Plain() const
    {
        std::vector<std::string> result;
        for (const auto& b : boxes)
            if (!b.error) result.push_back(b.text);
        return result;
    }
    std::vector<std::string> Errors() const
    {
        std::vector<std::string> result;
        for (const auto& b : boxes)
            if (b.error) result.push_back(b.text);
        return result;
    }

    // Runs while a box is "open", e.g. to deliver timer ticks under it.
    std::function<void()> whileBoxOpen;
    // The highest OpenBoxCount seen as each box is recorded, showing how deeply boxes nested while
    // whileBoxOpen ran.
    int deepestBoxes = 0;

    // All three file dialogs consume the same queue front first and return a default
    // FileDialogResult once it is empty; each request is kept in fileRequests.
    std::vector<platform::FileDialogResult> fileAnswers;
    std::vector<platform::FileDialogRequest> fileRequests;
    std::vector<std::string> inputAnswers; // "\x01" stands for cancel
    std::vector<std::string> inputInitials;

    void PlainMessage(const std::string& text) override { Open(false, text); }
    void ErrorBox(const std::string& text) override { Open(true, text); }

    platform::FileDialogResult OpenPictures(QWidget*, const platform::FileDialogRequest& r) override { return Answer(r); }
    platform::FileDialogResult OpenFile(QWidget*, const platform::FileDialogRequest& r) override { return Answer(r); }
    platform::FileDialogResult SaveFile(QWidget*, const platform::FileDialogRequest& r) override { return Answer(r); }
    // An exhausted queue and the cancel marker both return the initial text; the initial is
    // recorded first, whatever the answer.
    std::string InputBox(QWidget*, const std::string&, const std::string&, const std::string& initial, int) override
    {
        inputInitials.push_back(initial);
        if (inputAnswers.empty()) return initial;
        std::string answer = inputAnswers.front();
        inputAnswers.erase(inputAnswers.begin());
        return answer == "\x01" ? initial : answer;
    }

private:
    void Open(bool error, const std::string& text)
    {
        // The box is recorded before the nesting count is taken and before whileBoxOpen runs, so a
        // box opened inside the callback comes after its parent in boxes.
        boxes.push_back({error, text});
        deepestBoxes = std::max(deepestBoxes, platform::OpenBoxCount());
        if (whileBoxOpen) whileBoxOpen();
    }
    platform::FileDialogResult Answer(const platform::FileDialogRequest& r)
    {
        fileRequests.push_back(r);
        if (fileAnswers.empty()) return {};
        platform::FileDialogResult answer = fileAnswers.front();
        fileAnswers.erase(fileAnswers.begin());
        return answer;
    }
};
