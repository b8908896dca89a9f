function failures = expect(failures, condition, description)
%EXPECT  Print one check's outcome; count it in failures when it does not hold.
if isequal(condition, true)
  fprintf('PASS %s\n', description);
else
  fprintf('FAIL %s\n', description);
  failures = failures + 1;
end
