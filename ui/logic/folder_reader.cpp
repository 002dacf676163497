#include "folder_reader.h"

#include <utility>

namespace tarvel {

FolderReader::FolderReader(std::function<void(const std::filesystem::path&)> read)
    : read_(std::move(read)), worker_([this] { run(); }) {}

FolderReader::~FolderReader() {
    {
        const std::scoped_lock lock(mutex_);
        stopping_ = true;
        wake_.notify_one();
    }
    worker_.join();
}

// Told with the mutex held: the reader is either before its check or inside its wait.
void FolderReader::request(const std::filesystem::path& folder) {
    const std::scoped_lock lock(mutex_);
    waiting_ = folder;
    wake_.notify_one();
}

void FolderReader::run() {
    while (true) {
        std::filesystem::path folder;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || waiting_.has_value(); });
            if (stopping_) return;
            folder = std::move(*waiting_);
            waiting_.reset();
        }
        read_(folder);
    }
}

}  // namespace tarvel
