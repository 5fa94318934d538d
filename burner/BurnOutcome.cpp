/*
 * Maps each burn outcome to the burner program's exit code and to the Russian message the visitor
 * reads. Both switches cover every enumerator, and the codes follow declaration order, from 0 for
 * a written disc to 9 for a failed write.
 */
#include "burner/BurnOutcome.h"

namespace burner {

int ExitCodeOf(BurnOutcome outcome)
{
    switch (outcome) {
    case BurnOutcome::kWritten: return 0;
    case BurnOutcome::kBadArguments: return 1;
    case BurnOutcome::kBadDrive: return 2;
    case BurnOutcome::kImageMissing: return 3;
    case BurnOutcome::kImageUnreadable: return 4;
    case BurnOutcome::kNoWriter: return 5;
    case BurnOutcome::kNoDisc: return 6;
    case BurnOutcome::kDiscNotBlank: return 7;
    case BurnOutcome::kDiscTooSmall: return 8;
    case BurnOutcome::kWriteFailed: return 9;
    }
    // Reached only for a value outside the enumerators, such as one cast from an int; it falls
    // back to the write-failure code, as the message below does.
    return 9;
}

std::string MessageOf(BurnOutcome outcome)
{
    switch (outcome) {
    case BurnOutcome::kWritten: return "Диск записан. Заберите его из дисковода.";
    case BurnOutcome::kBadArguments: return "Неверный вызов: isoburn [/Q] <дисковод> <образ>";
    case BurnOutcome::kBadDrive: return "Дисковод для записи указан неверно.";
    case BurnOutcome::kImageMissing: return "Образ диска не найден.";
    case BurnOutcome::kImageUnreadable: return "Образ диска не читается.";
    case BurnOutcome::kNoWriter: return "Не найден дисковод для записи дисков.";
    case BurnOutcome::kNoDisc: return "В дисководе нет диска. Вставьте чистый диск.";
    case BurnOutcome::kDiscNotBlank: return "Диск не чистый. Вставьте чистый диск.";
    case BurnOutcome::kDiscTooSmall: return "Ролик не помещается на этот диск.";
    case BurnOutcome::kWriteFailed: return "При записи диска произошла ошибка.";
    }
    return "При записи диска произошла ошибка.";
}

} // namespace burner
