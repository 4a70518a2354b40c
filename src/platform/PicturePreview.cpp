/*
 * Builds the preview pane's image, size and button widgets in one column and fills them from a
 * file name. ShowFile clears everything first, loads into a local Picture, and only on success
 * replaces picture_ and fileName_ and enables the full-size button. ShowFullSize takes a non-empty
 * fileName_ as the sign that picture_ holds the file shown.
 */
#include "platform/PicturePreview.h"

#include "platform/DisplayText.h"
#include "platform/Errors.h"
#include "platform/FileSystem.h"

#include <QDialog>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace platform {

namespace {
constexpr int kPaneSize = 160;
}

PicturePreview::PicturePreview(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    image_ = new QLabel(this);
    image_->setFixedSize(kPaneSize, kPaneSize);
    image_->setAlignment(Qt::AlignCenter);
    image_->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    size_ = new QLabel(this);
    size_->setTextFormat(Qt::PlainText);
    size_->setAlignment(Qt::AlignCenter);
    size_->setWordWrap(true);
    size_->setFixedWidth(kPaneSize);
    fullSize_ = new QPushButton(QStringLiteral("原寸表示"), this);
    fullSize_->setEnabled(false);
    layout->addWidget(image_);
    layout->addWidget(size_);
    layout->addWidget(fullSize_);
    layout->addStretch();
    connect(fullSize_, &QPushButton::clicked, this, &PicturePreview::ShowFullSize);
}

void PicturePreview::ShowFile(const std::string& fileName)
{
    image_->clear();
    size_->clear();
    fullSize_->setEnabled(false);
    fileName_.clear();
    // A name that does not exist leaves the pane blank, with no message.
    if (fileName.empty() || !FileExists(fileName)) return;
    Picture picture;
    try {
        picture.LoadFromFile(fileName);
    } catch (const Error& e) {
        size_->setText(ToDisplay(e.what()));
        return;
    }
    picture_ = std::move(picture);
    fileName_ = fileName;
    const QImage rendered = picture_.Rendered();
    QPixmap pixmap = QPixmap::fromImage(rendered);
    // Pictures are only ever scaled down, keeping their aspect ratio. A 400×200 picture becomes
    // 156×78, while one of 100×50 is shown at natural size, centred.
    if (pixmap.width() > kPaneSize - 4 || pixmap.height() > kPaneSize - 4)
        pixmap = pixmap.scaled(kPaneSize - 4, kPaneSize - 4, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    image_->setPixmap(pixmap);
    size_->setText(QStringLiteral("%1 × %2").arg(picture_.Width()).arg(picture_.Height()));
    fullSize_->setEnabled(true);
}

void PicturePreview::ShowFullSize()
{
    if (fileName_.empty()) return;
    QDialog window(this);
    window.setWindowTitle(ToDisplay(fileName_));
    auto* layout = new QVBoxLayout(&window);
    auto* area = new QScrollArea(&window);
    auto* label = new QLabel;
    label->setPixmap(QPixmap::fromImage(picture_.Rendered()));
    area->setWidget(label);
    layout->addWidget(area);
    // The dialog is the picture size plus 40, capped at 1000×760. Anything larger is reached
    // through the scroll area.
    window.resize(std::min(picture_.Width() + 40, 1000), std::min(picture_.Height() + 40, 760));
    window.exec();
}

} // namespace platform
