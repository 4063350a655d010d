// The chosen file is read only up to the picker's bound, whatever its size
// on disk says.

#include <gtest/gtest.h>

#include <QFile>

#include "platform/file_picker.h"
#include "support/temp_folder.h"

TEST(FilePickerTest, ReadsUpToItsBoundAndNoFurther) {
    testsupport::TempFolder folder;
    const auto fileOf = [&](const char* name, qint64 size) {
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_TRUE(file.resize(size));  // sparse: nothing written
        return path;
    };

    const PickedFile small = FilePicker::readPicked(fileOf("clientes.csv", 100));
    EXPECT_EQ(small.name, "clientes.csv");
    ASSERT_TRUE(small.bytes);
    EXPECT_EQ(small.bytes->size(), 100);
    EXPECT_FALSE(small.tooLarge);

    const PickedFile atBound = FilePicker::readPicked(fileOf("justo.csv", FilePicker::kMaxBytes));
    ASSERT_TRUE(atBound.bytes);
    EXPECT_EQ(atBound.bytes->size(), FilePicker::kMaxBytes);

    const PickedFile huge = FilePicker::readPicked(fileOf("enorme.csv", 4LL << 30));
    EXPECT_TRUE(huge.tooLarge);
    EXPECT_FALSE(huge.bytes);

    // A file whose size says nothing (a device) is cut at the bound.
    const PickedFile endless = FilePicker::readPicked(QStringLiteral("/dev/zero"), 4096);
    EXPECT_TRUE(endless.tooLarge);
    EXPECT_FALSE(endless.bytes);

    const PickedFile missing = FilePicker::readPicked(folder.filePath("no-existe.csv"));
    EXPECT_FALSE(missing.bytes);
    EXPECT_FALSE(missing.tooLarge);
}
