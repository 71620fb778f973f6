/*
 * Opens grid files while collecting the messages of the attempt instead of showing them. Both the
 * opening for a look and the sorting of files by kind go through one helper, which hands back a
 * source or null together with a copy of what was told. The kind is judged from those texts alone,
 * so their wording matters here.
 */
#include "picture/look/GridOpen.h"

#include <utility>

#include "formats/GridDetection.h"
#include "platform/Exceptions.h"

namespace palvick {

namespace {

// A source with the messages its reading tells: a band that meets the end of a file
// tells "Error by reading grid" long after the opening returned, so the messages must
// live as long as the source (and be destroyed after it).
class LookSource : public IGridSource {
 public:
  LookSource(std::unique_ptr<RecordedMessages> messages, std::unique_ptr<IGridSource> source)
      : messages_(std::move(messages)), source_(std::move(source)) {}

  const GridGeometry& Geometry() const override { return source_->Geometry(); }
  std::uint32_t BlockRows() const override { return source_->BlockRows(); }
  BandRead ReadRows(std::uint32_t firstRow, std::uint32_t rows, ColumnSpan columns,
                    std::span<float> band, BandStatistics* statistics) override {
    return source_->ReadRows(firstRow, rows, columns, band, statistics);
  }
  bool HasCodes() const override { return source_->HasCodes(); }
  BandRead ReadCodes(std::uint32_t firstRow, std::uint32_t rows, ColumnSpan columns,
                     std::span<std::uint16_t> band) override {
    return source_->ReadCodes(firstRow, rows, columns, band);
  }
  float CodeHeight(std::uint16_t code) const override { return source_->CodeHeight(code); }
  std::uint64_t Device() const override { return source_->Device(); }
  std::uint64_t Inode() const override { return source_->Inode(); }
  int Descriptor() const override { return source_->Descriptor(); }

 private:
  // Members are destroyed in reverse order, so source_ goes first and can still tell a message
  // while it closes. Swapping the two would leave it with a dangling reference.
  std::unique_ptr<RecordedMessages> messages_;
  std::unique_ptr<IGridSource> source_;
};

std::unique_ptr<IGridSource> Open(const std::string& fileName, RecordedMessages& told,
                                  const GridOpenOptions& options = {}) {
  auto messages = std::make_unique<RecordedMessages>();
  std::unique_ptr<IGridSource> source;
  try {
    source = OpenGridSource(fileName, *messages, options);
  } catch (const Exception& error) {
    // An exception leaves source null, so its text joins the messages told before it and the file
    // counts as not opened.
    messages->texts.push_back(error.Message());
  }
  // A copy, taken before the messages move into the source: what later reading tells does not
  // reach told.
  told.texts = messages->texts;
  if (source == nullptr) {
    return nullptr;
  }
  return std::make_unique<LookSource>(std::move(messages), std::move(source));
}

std::string Lines(const std::vector<std::string>& texts) {
  std::string lines;
  for (const std::string& text : texts) {
    lines += (lines.empty() ? "" : "\n") + text;
  }
  return lines;
}

}  // namespace

std::unique_ptr<IGridSource> OpenGridForLook(const std::string& fileName, std::string* failure,
                                             const GridOpenOptions& options) {
  RecordedMessages told;
  std::unique_ptr<IGridSource> source = Open(fileName, told, options);
  if (source == nullptr && failure != nullptr) {
    *failure = Lines(told.texts);
  }
  return source;
}

GridFileKind KindOfGridFile(const std::string& fileName, std::string* failure) {
  RecordedMessages told;
  // The source opened for this test is closed again at once.
  if (Open(fileName, told) != nullptr) {
    return GridFileKind::kGrid;
  }
  // A file no format recognises, or one that does not open, says only that.
  const std::string cannotOpen = "Error by opening file";
  // One text of another sort is enough for a refusal, and failure then receives all the texts. An
  // attempt that told nothing ends as kNotGrid.
  for (const std::string& text : told.texts) {
    if (text != kUnknownGridFormat && text.rfind(cannotOpen, 0) != 0) {
      if (failure != nullptr) {
        *failure = Lines(told.texts);
      }
      return GridFileKind::kRefusedGrid;
    }
  }
  return GridFileKind::kNotGrid;
}

bool IsGridFile(const std::string& fileName) {
  return KindOfGridFile(fileName) == GridFileKind::kGrid;
}

}  // namespace palvick
