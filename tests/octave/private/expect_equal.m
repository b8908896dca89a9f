function expect_equal(actual, expected, what)
  % Same class, size and values; NaN matches NaN.
  if ~strcmp(class(actual), class(expected)) || ~isequal(size(actual), size(expected)) ...
      || ~isequaln(actual, expected)
    error('suite:check', '%s: got %s, expected %s', what, show(actual), show(expected));
  end
end

function text = show(value)
  if iscellstr(value)
    text = ['{' strjoin(value(:)', ' | ') '}'];
  elseif ischar(value)
    text = ['''' value ''''];
  elseif isnumeric(value) && numel(value) <= 4
    text = sprintf('%s %s', class(value), mat2str(value, 17));
  else
    text = sprintf('%s %s', class(value), mat2str(size(value)));
  end
end
