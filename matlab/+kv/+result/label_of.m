function labels = label_of(channels)
%LABEL_OF  The labels 'chAxchB' (1 x K cell) of K columns whose channels
%   are the rows [A B] of channels: A direct, B delayed.
labels = cell(1, size(channels, 1));
for k = 1:size(channels, 1)
  labels{k} = sprintf('ch%dxch%d', channels(k, 1), channels(k, 2));
end
