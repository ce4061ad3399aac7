/*
 * Turns a filled period table into text, cell by cell, and hands the whole text to ReplaceFile.
 * WriteExport asks the guard about the name first, then ExportText walks the table in the order
 * the layout asks for, taking each cell from CellText and its width or comma from AppendCell. The
 * table is used up by the export, so whatever else needs it must read it before.
 */
#include "report/delimited_export.h"

#include "engine/period_table.h"

namespace tmx {

std::string ExportDataText(char timeFormat, std::int64_t seconds) {
  if (timeFormat == 'M') {
    // Whole minutes are cut, not rounded: 119 seconds give "1", and 59 give an empty cell.
    std::int64_t minutes = seconds / 60;
    return minutes == 0 ? "" : std::to_string(minutes);
  }
  if (timeFormat == 'H') {
    std::string text = FormatHoursMinutes64(seconds);
    return text == "0000:00" ? "" : text;
  }
  return seconds == 0 ? "" : std::to_string(seconds);
}

namespace {

std::string CellText(const ReportSettings& settings, const PeriodTable& table,
                     int row, int column) {
  if (row == 0) return column == 0 ? table.timeLabel : table.headings[column];
  if (column == 0) return table.labels[row];
  std::size_t cell = table.Cell(row, column);
  if (!table.filled[cell]) return "";
  return ExportDataText(settings.timeFormatLetter, table.seconds[cell]);
}

void AppendCell(std::string& line, char delimiter, const std::string& text) {
  if (delimiter == 'C') {
    line += text;
    line += ',';
    return;
  }
  // Right-aligns in 15 characters: "1234" gets 11 blanks before it, and a longer text keeps only
  // its last 15 characters.
  std::string field = std::string(15, ' ') + text;
  line += field.substr(field.size() - 15);
}

std::string ExportText(const ReportSettings& settings,
                       const PeriodTable& table) {
  std::string out;
  char delimiter = settings.delimiterLetter;
  if (settings.layoutLetter == 'D') {
    for (int column = 0; column < kPeriodColumns; ++column) {
      for (int row = 0; row <= table.count; ++row) {
        AppendCell(out, delimiter, CellText(settings, table, row, column));
      }
      out += "\r\n";
    }
  } else {
    for (int row = 0; row <= table.count; ++row) {
      for (int column = 0; column < kPeriodColumns; ++column) {
        AppendCell(out, delimiter, CellText(settings, table, row, column));
      }
      out += "\r\n";
    }
  }
  return out;
}

}  // namespace

void WriteExport(const ReportSettings& settings, PeriodTable& table,
                 OutputGuard& guard, mode_t newMode, const FileOps& ops) {
  const std::string& name = settings.exportName;
  if (!name.empty() && !RefuseOutput(guard, name, "EXPORT")) {
    int error = 0;
    if (!ReplaceFile(name, ExportText(settings, table), newMode, ops, &error)) {
      ReportFailedOutput(guard, name, "EXPORT", error);
    }
  }
  // Reached on every path, so the table is also emptied after an empty name, a refusal or a failed
  // write.
  ClearPeriods(table);
}

}  // namespace tmx
